#pragma once
// Quits the application as soon as a window has painted itself for the first time: the moment
// the user first sees it. The benchmark passes the time it started the process (CLOCK_MONOTONIC,
// nanoseconds) as the first argument; the time from then to the first paint is written to
// standard output, so that what the process does on its way out is not counted.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>

class QuitOnFirstPaint : public QObject {
  public:
    QuitOnFirstPaint(int argc, char** argv) {
        if (argc > 1) startNs_ = std::strtoll(argv[1], nullptr, 10);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // The whole window is painted in this same pass; quit right after it.
            QTimer::singleShot(0, qApp, [this] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
                std::printf("%lld\n", startNs_ ? ns - startNs_ : 0);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool seen_ = false;
    long long startNs_ = 0;
};
