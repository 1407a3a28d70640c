// What rows cost in the desktop program's content list: adds N entries of a container with names as
// a home folder has them (about one folder row per hundred files) to the list, shows it, and reports
// the resident memory and time that took, per row. The number the content list holds
// (kContentListMax) is chosen from it. Rows, not their icons: each kind of icon is made once and
// shared by every row (with --icons, as the style makes them).
//   QT_QPA_PLATFORM=offscreen bench_view_rows N [N...]
// Each N runs in a process of its own (the program starts itself again), so that none inherits
// another's heap.
#include <QApplication>
#include <QHash>
#include <QProxyStyle>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ui/ViewFUnit.h"

namespace {

// The style's icons, each made once.
class SharedIcons final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        auto made = icons_.constFind(icon);
        if (made == icons_.cend()) made = icons_.insert(icon, QProxyStyle::standardIcon(icon, option, widget));
        return *made;
    }

private:
    mutable QHash<int, QIcon> icons_;
};

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

int Measure(int argc, char** argv, long rows, bool icons) {
    QApplication app(argc, argv);
    if (!icons) QApplication::setStyle(new SharedIcons);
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
    // Laid out to the last row, a batch at a time: then the list knows how far it scrolls.
    QScrollBar* bar = form.ListBox1->verticalScrollBar();
    for (int same = 0, last = -1; same < 20; last = bar->maximum()) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        same = bar->maximum() == last ? same + 1 : 0;
    }
    const auto laidOut = std::chrono::steady_clock::now();
    const long afterShowing = ResidentKiB();
    const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    std::printf("%9ld rows (%ld list rows): added %7.0f ms, shown %7.0f ms, at its end %7.0f ms; %8ld KiB after "
                "adding, %8ld KiB at its end: %5.0f bytes per row\n",
                rows, static_cast<long>(form.ListBox1->count()), ms(start, added), ms(added, shown), ms(shown, laidOut),
                afterAdding - before, afterShowing - before,
                rows > 0 ? (afterShowing - before) * 1024.0 / static_cast<double>(form.ListBox1->count()) : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool icons = argc > 1 && std::string(argv[1]) == "--icons";
    if (argc < 2 + (icons ? 1 : 0)) {
        std::fprintf(stderr, "usage: QT_QPA_PLATFORM=offscreen bench_view_rows [--icons] N [N...]\n");
        return 2;
    }
    if (argc >= 3 && std::string(argv[1]) == "--one") return Measure(1, argv, std::atol(argv[2]), argc == 4);
    for (int i = icons ? 2 : 1; i < argc; ++i) {
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            char one[] = "--one";
            char withIcons[] = "--icons";
            char* args[] = {argv[0], one, argv[i], icons ? withIcons : nullptr, nullptr};
            ::execv("/proc/self/exe", args);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    return 0;
}
