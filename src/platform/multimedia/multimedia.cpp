/*
 * Keeps one lazily loaded module for the whole process in a function-local static. Both public
 * functions go through it, so the error text names the places that multimedia() really tried.
 */
#include "platform/multimedia/multimedia.h"

#include "platform/modules/program_module.h"

namespace {

ProgramModuleInterface<MultimediaModule> &multimediaModule()
{
    static ProgramModuleInterface<MultimediaModule> module(QStringLiteral("corvessa_multimedia"), "corvessa_multimedia_module");
    return module;
}

} // namespace

MultimediaModule *multimedia()
{
    return multimediaModule().get();
}

QString multimediaMissing()
{
    return QStringLiteral("Sound and video are not available: the multimedia module could not be loaded from ") + multimediaModule().where();
}
