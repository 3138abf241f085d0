#pragma once

#include <QLockFile>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

class StandServer;

// corvessa-stand's world kept in its data folder, so a restart keeps everyone signed in and every
// chat as it was: "state.json" (StandWorldState) is read at start and written again, atomically,
// a moment after the world changes (changes close together make one write), and the bytes of the
// uploaded attachments go to "uploads/<id>" once each. The files are private to the user (the
// state holds two-step secrets; tokens only as hashes), and a lock keeps a second stand-in off
// the folder.
class StandStateFile : public QObject {
    Q_OBJECT
public:
    StandStateFile(StandServer &server, QString folder, QObject *parent = nullptr);
    // Writes what is still pending.
    ~StandStateFile() override;

    // Takes the folder and reads the world kept in it; with `fresh`, removes it and starts anew.
    // A state that cannot be read is set aside as "state.json.unreadable-<time>" and the world
    // starts anew. False, with the reason, when the folder cannot be made or another stand-in
    // holds it.
    bool open(bool fresh, QString *error);
    // One line on what open found, for the welcome text.
    [[nodiscard]] const QString &summary() const { return _summary; }
    [[nodiscard]] QString statePath() const;

    // Writes the world now if it changed since the last write.
    void flush();

private:
    void changed();
    bool write();
    void restoreUploads();

    StandServer &_server;
    QString _folder;
    std::unique_ptr<QLockFile> _lock;
    QTimer _saveTimer;
    bool _dirty = false;
    QSet<qint64> _uploadsOnDisk;
    QString _summary;
};
