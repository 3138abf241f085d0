// Readers log each record they skip; at thousands of inputs a second the log would be most of the
// work and bury a finding's report. Fatal messages still end the run.
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {
void dropFuzzLogLine(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        fprintf(stderr, "%s\n", qPrintable(message));
        abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(dropFuzzLogLine);
    return 0;
}
