// What the desktop program's content list costs.
//
//   QT_QPA_PLATFORM=offscreen bench_view_rows N [N...]
// adds N entries with names as a home folder has them (about one folder row per hundred files) to
// the list, shows it, and reports the resident memory and time that took, per row; kViewRowsMax is
// chosen from it. Each N runs in a process of its own (the program starts itself again), so that
// none inherits another's heap.
//
//   QT_QPA_PLATFORM=offscreen bench_view_rows --container PATH [PASSWORD]
// lists a container as the user does, in the program's own windows: the main window shown, the
// content button's listing, the password typed (default "geheim"), until the list has painted its
// rows; then the list is closed; twice. Reports for each listing the seconds from its start to the
// rows on screen, and the resident memory of the empty program, with the list on screen and after it
// was closed (bench/many puts it beside kry list).
#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ui/Application.h"
#include "ui/DecodePassFUnit.h"
#include "ui/MainUnit.h"
#include "ui/ViewFUnit.h"

namespace {

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

long PeakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

int Rows(const rz::ui::TViewForm& form) { return form.ListBox1->model()->rowCount(); }

int Measure(int argc, char** argv, long rows) {
    QApplication app(argc, argv);
    // As in a listing: the rows are added while the list is hidden, and it is shown once they are in.
    // Without a limit, so that the rows of any number are measured.
    rz::ui::TViewForm form(nullptr, std::numeric_limits<std::int64_t>::max());
    QApplication::processEvents();
    const long before = ResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    form.clearEntries();
    for (long i = 0; i < rows; ++i) {
        const QString name = QStringLiteral("Dokumente\\Ordner %1\\Unterordner %2\\Datei %3.txt")
                                 .arg(i / 10'000)
                                 .arg(i / 100 % 100)
                                 .arg(i, 7, 10, QLatin1Char('0'));
        form.addEntry(name, false);
    }
    const auto added = std::chrono::steady_clock::now();
    const long afterAdding = ResidentKiB();
    form.show();
    QApplication::processEvents();
    const auto shown = std::chrono::steady_clock::now();
    // Laid out to the last row: then the list knows how far it scrolls.
    QScrollBar* bar = form.ListBox1->verticalScrollBar();
    for (int same = 0, last = -1; same < 20; last = bar->maximum()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        same = bar->maximum() == last ? same + 1 : 0;
    }
    const auto laidOut = std::chrono::steady_clock::now();
    const long afterShowing = ResidentKiB();
    std::printf("%9ld rows (%d list rows): added %7.0f ms, shown %7.0f ms, at its end %7.0f ms; %8ld KiB after "
                "adding, %8ld KiB at its end: %5.0f bytes per row\n",
                rows, Rows(form), Ms(start, added), Ms(added, shown), Ms(shown, laidOut), afterAdding - before,
                afterShowing - before, rows > 0 ? (afterShowing - before) * 1024.0 / Rows(form) : 0.0);
    return 0;
}

// Sees the list's rows painted.
class PaintWatch final : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
};

int ListContainer(int argc, char** argv, const std::string& container, const QString& password) {
    rz::ui::TApplication app(argc, argv);
    rz::ui::PrepareApplication();
    rz::ui::CreateForms();
    rz::ui::ShowMainForm({});
    QTimer settle;
    settle.setSingleShot(true);
    settle.start(500);
    while (settle.isActive()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    const long empty = ResidentKiB();
    const long emptyPeak = PeakKiB();

    using Clock = std::chrono::steady_clock;
    PaintWatch paints;
    rz::ui::ViewForm->ListBox1->viewport()->installEventFilter(&paints);
    // Twice: what the second listing leaves is what every listing leaves.
    for (int round = 1; round <= 2; ++round) {
        paints.painted = false;
        Clock::time_point onScreen{};
        long withList = 0;
        int rows = 0;
        bool typed = false;
        // Answers the password and closes the list once its rows are on screen, from within the
        // modal loops of the listing.
        QTimer answer;
        answer.setInterval(1);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (!typed && rz::ui::DecodePassForm->isVisible()) {
                typed = true;
                rz::ui::DecodePassForm->CodeEdit->insert(password);
                rz::ui::DecodePassForm->BitBtn1->click();
                return;
            }
            rz::ui::TViewForm* list = rz::ui::ViewForm;
            if (onScreen == Clock::time_point{} && list->isVisible() && list->windowHandle() &&
                list->windowHandle()->isExposed() && paints.painted) {
                onScreen = Clock::now();
                withList = ResidentKiB();
                rows = Rows(*list);
                list->BitBtn1->click();
            }
        });
        answer.start();
        const auto start = Clock::now();
        rz::ui::MainForm->Inhaltanschauen(container);
        answer.stop();
        QApplication::processEvents();
        const long closed = ResidentKiB();
        if (onScreen == Clock::time_point{}) {
            std::fprintf(stderr, "bench_view_rows: the list of %s did not appear\n", container.c_str());
            return 1;
        }
        std::printf("listing %d: %d rows on screen after %.3f s; resident %ld KiB empty, %+ld KiB with the list, "
                    "%+ld KiB after closing it; peak %+ld KiB\n",
                    round, rows, Ms(start, onScreen) / 1000.0, empty, withList - empty, closed - empty,
                    PeakKiB() - emptyPeak);
        std::fflush(stdout);
    }
    // The windows go with the process.
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--container")
        return ListContainer(1, argv, argv[2], argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("geheim"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: QT_QPA_PLATFORM=offscreen bench_view_rows N [N...]\n"
                             "       QT_QPA_PLATFORM=offscreen bench_view_rows --container PATH [PASSWORD]\n");
        return 2;
    }
    if (argc == 3 && std::string(argv[1]) == "--one") return Measure(1, argv, std::atol(argv[2]));
    for (int i = 1; i < argc; ++i) {
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            char one[] = "--one";
            char* args[] = {argv[0], one, argv[i], nullptr};
            ::execv("/proc/self/exe", args);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return 0;
}
