#include <QApplication>
#include <benchmark/benchmark.h>

// Every benchmark program runs with a QApplication, so window, report and network code can be measured
// (off screen unless a platform is given).
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
