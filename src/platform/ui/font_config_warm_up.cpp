/*
 * Runs FcInit() on its own thread from construction, and wait() or destruction joins it.
 */
#include "platform/ui/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

FontConfigWarmUp::FontConfigWarmUp() : _reading([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp()
{
    wait();
}

void FontConfigWarmUp::wait()
{
    if (_reading.joinable())
        _reading.join();
}
