#include "platform/multimedia/multimedia.h"

#include "platform/modules/program_module.h"

namespace {

ProgramModule &multimediaModule()
{
    static ProgramModule module(QStringLiteral("corvessa_multimedia"));
    return module;
}

} // namespace

MultimediaModule *multimedia()
{
    static MultimediaModule *const loaded = [] {
        auto *entry = multimediaModule().resolve<MultimediaModuleEntry>("corvessa_multimedia_module");
        return entry ? entry() : nullptr;
    }();
    return loaded;
}

QString multimediaMissing()
{
    return QStringLiteral("Sound and video are not available: the multimedia module could not be loaded from ") + multimediaModule().where();
}
