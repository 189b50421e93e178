/*
 * Measures the start as a chain of intervals: begin() starts the clock, each mark() closes the
 * interval since the previous one, and summary() joins them into one line.
 */
#include "startup/start_timing.h"

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace sonavi {

StartTiming::StartTiming() : _enabled(!qEnvironmentVariableIsEmpty("SONAVI_START_TIMING")) {}

StartTiming& StartTiming::instance() {
  static StartTiming timing;
  return timing;
}

void StartTiming::begin() {
  _clock.start();
  _last = 0;
  _steps.clear();
}

void StartTiming::mark(const char* step) {
  if (!_enabled || !_clock.isValid()) return;
  const qint64 now = _clock.nsecsElapsed();
  // Marks at 2,000,000 and 5,500,000 ns give steps of 2.0 and 3.5 ms. Only the pointer is stored,
  // so the text must outlive the list, as a string literal does.
  _steps.emplace_back(step, static_cast<double>(now - _last) / 1e6);
  _last = now;
}

QString StartTiming::summary() const {
  QString out = QStringLiteral("[Startup] timing:");
  for (const auto& [step, ms] : _steps) out += QStringLiteral(" %1 %2 ms,").arg(QString::fromLatin1(step)).arg(ms, 0, 'f', 1);
  // The total ends at the last mark, not at this call.
  out += QStringLiteral(" total %1 ms").arg(static_cast<double>(_last) / 1e6, 0, 'f', 1);
#if defined(Q_OS_UNIX)
  // First touches of memory since the process began: on a loaded machine
  // they are much of a start's cost.
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) {
    out += QStringLiteral("; page faults %1").arg(static_cast<qint64>(usage.ru_minflt) + static_cast<qint64>(usage.ru_majflt));
  }
#endif
  return out;
}

}  // namespace sonavi
