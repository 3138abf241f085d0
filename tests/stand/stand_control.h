#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class StandServer;

// Commands that drive the running stand-in from outside, in place of people on other devices
// (a phone approving a QR sign-in, and more as features need them). Each feature declares its
// commands beside its routes:
//   static StandControlCommand approve("approve-qr", "[user id]", "approves …", [](StandServer &s, const QStringList &args) { … });
// They are reached by POST /stand/control {"command": …, "args": […]} on loopback, which is what
// `corvessa-stand --control <command> [args…]` sends, and by lines typed on corvessa-stand's input.
struct StandControlAnswer {
    bool ok = true;
    QString text; // one line for the person who asked

    static StandControlAnswer done(QString text) { return {true, std::move(text)}; }
    static StandControlAnswer refused(QString text) { return {false, std::move(text)}; }
};

struct StandControlCommand {
    using Run = StandControlAnswer (*)(StandServer &, const QStringList &args);

    StandControlCommand(QString name, QString usage, QString help, Run run);

    QString name;
    QString usage; // the arguments, e.g. "[user id]"
    QString help;
    Run run;

    [[nodiscard]] static const QList<const StandControlCommand *> &all();
    [[nodiscard]] static const StandControlCommand *find(const QString &name);
    // Runs `words` (the command's name, then its arguments); an unknown name is refused.
    static StandControlAnswer runWords(StandServer &server, const QStringList &words);
    // One line per command: "  approve-qr [user id]  approves …".
    [[nodiscard]] static QString helpText();
};
