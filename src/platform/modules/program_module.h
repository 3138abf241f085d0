#pragma once

#include <QLibrary>
#include <QMutex>
#include <QString>

#include <mutex>
#include <utility>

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

// A module whose one entry point, `Interface *entry()`, hands out the module's interface (a class
// of plain virtual functions declared in its header under src/modules). The first call to get(),
// from any thread, loads the module and asks the entry once; every caller shares the answer.
template<class Interface>
class ProgramModuleInterface {
public:
    ProgramModuleInterface(QString name, const char *entry) : _module(std::move(name)), _entry(entry) {}

    // The module's interface, or null (the module has logged why) when it or its entry is missing.
    [[nodiscard]] Interface *get()
    {
        std::call_once(_asked, [this] {
            if (auto *entry = _module.resolve<Interface *()>(_entry))
                _interface = entry();
        });
        return _interface;
    }

    [[nodiscard]] QString where() { return _module.where(); }

private:
    ProgramModule _module;
    const char *_entry;
    std::once_flag _asked;
    Interface *_interface = nullptr;
};
