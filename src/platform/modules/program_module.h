#pragma once

#include <QLibrary>
#include <QMutex>
#include <QString>

// One of the program's own optional modules: a shared object that carries a heavy library (Qt
// Pdf's engine, say) so start-up does not map it. It is looked for beside the executable (the
// build tree), then where the installed program keeps its modules, and loaded the first time a
// symbol is asked for, from any thread. A missing or broken module logs one warning and answers
// null from then on, so the feature it serves fails softly instead of the program failing to start.
class ProgramModule {
public:
    // `name` is the module's base name: "corvessa_pdf" is libcorvessa_pdf.so.
    explicit ProgramModule(QString name);

    // The address of an exported C function, or null when the module or the symbol is missing.
    template<class Function>
    [[nodiscard]] Function *resolve(const char *symbol)
    {
        return reinterpret_cast<Function *>(resolveAddress(symbol));
    }

    // The file the module was loaded from, else the places it was looked for.
    [[nodiscard]] QString where();

private:
    QFunctionPointer resolveAddress(const char *symbol);
    void loadOnce();

    QString _name;
    QMutex _mutex;
    QLibrary _library;
    QStringList _candidates;
    bool _loaded = false;
};
