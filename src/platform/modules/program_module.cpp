/*
 * Finds a shared object on first demand, loads it and looks up symbols in it. Both
 * resolveAddress() and where() take the mutex and then run loadOnce(), which fills the candidate
 * list and settles the loaded flag for good.
 */
#include "platform/modules/program_module.h"

#include "corvessa_install_dirs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

ProgramModule::ProgramModule(QString name) : _name(std::move(name)) {}

void ProgramModule::loadOnce()
{
    // The list doubles as the "already tried" mark: it is filled before the first attempt, so a
    // failed load is neither retried nor warned about again. The caller must hold _mutex.
    if (!_candidates.isEmpty())
        return;
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString file = QStringLiteral("lib") + _name + QStringLiteral(".so");
    _candidates = {programDir + u'/' + file, QDir::cleanPath(programDir + QStringLiteral("/" CORVESSA_MODULE_DIR_FROM_BIN_DIR "/") + file)};
    for (const QString &candidate : std::as_const(_candidates)) {
        if (!QFileInfo::exists(candidate))
            continue;
        _library.setFileName(candidate);
        _loaded = _library.load();
        if (!_loaded)
            qWarning().noquote() << QStringLiteral("Module %1 could not be loaded: %2").arg(_name, _library.errorString());
        // The first file that exists decides; if it does not load, the second place is not tried.
        return;
    }
    qWarning().noquote() << QStringLiteral("Module %1 is missing (looked for %2)").arg(_name, _candidates.join(QStringLiteral(", ")));
}

QFunctionPointer ProgramModule::resolveAddress(const char *symbol)
{
    const QMutexLocker lock(&_mutex);
    loadOnce();
    if (!_loaded)
        return nullptr;
    const QFunctionPointer address = _library.resolve(symbol);
    if (!address)
        qWarning().noquote() << QStringLiteral("Module %1 has no %2").arg(_name, QString::fromLatin1(symbol));
    return address;
}

QString ProgramModule::where()
{
    const QMutexLocker lock(&_mutex);
    loadOnce();
    return _loaded ? _library.fileName() : _candidates.join(QStringLiteral(", "));
}
