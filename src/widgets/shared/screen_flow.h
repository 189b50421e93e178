#pragma once

#include <QObject>
#include <QPointer>
#include <concepts>
#include <coroutine>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

namespace sonavi {

class ScreenState;
class ScreenPart;

// Thrown out of a wait that ends after its screen closed. It is not a
// std::exception, so a flow's `catch (const std::exception&)` lets it pass and
// the flow unwinds without touching the screen again; start() drops it.
struct ScreenClosed {};

template <typename T = void>
class ScreenFlow;

namespace flow_detail {

// The awaiter the coroutine machinery would use for `a`: the result of its
// operator co_await, QCoro's awaiter for a Qt type, or `a` itself.
template <typename A>
decltype(auto) awaiterOf(A&& a) {
  if constexpr (QCoro::detail::has_member_operator_coawait<A>) {
    return std::forward<A>(a).operator co_await();
  } else if constexpr (QCoro::detail::has_nonmember_operator_coawait<A>) {
    return operator co_await(std::forward<A>(a));
  } else if constexpr (requires { typename QCoro::detail::awaiter_type_t<std::remove_cvref_t<A>>; }) {
    return QCoro::detail::awaiter_type_t<std::remove_cvref_t<A>>{a};
  } else {
    return std::forward<A>(a);
  }
}

// Every wait of a flow goes through this: when the wait ends and the screen
// is gone, the flow gets ScreenClosed instead of the wait's result.
template <typename Awaiter>
class GuardedWait {
 public:
  GuardedWait(Awaiter&& awaiter, const QPointer<const QObject>* screen)
      : _awaiter(std::forward<Awaiter>(awaiter)), _screen(screen) {}

  bool await_ready() { return _awaiter.await_ready(); }
  template <typename Promise>
  decltype(auto) await_suspend(std::coroutine_handle<Promise> handle) {
    return _awaiter.await_suspend(handle);
  }
  decltype(auto) await_resume() {
    if (_screen->isNull()) throw ScreenClosed{};
    return _awaiter.await_resume();
  }

 private:
  Awaiter _awaiter;
  const QPointer<const QObject>* _screen;
};

template <typename A>
GuardedWait(A&&, const QPointer<const QObject>*) -> GuardedWait<A>;

class PromiseBase {
 public:
  // A flow belongs to a screen: the state class whose member it is, or the
  // screen passed first to a free flow. Anything else does not compile.
  explicit PromiseBase(const QObject* screen) : _screen(screen) {}

  std::suspend_never initial_suspend() const noexcept { return {}; }

  struct FinalSuspend {
    bool await_ready() const noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
      PromiseBase& promise = handle.promise();
      const std::coroutine_handle<> next = promise._continuation ? promise._continuation : std::noop_coroutine();
      // Nobody holds the flow any more: its frame goes with its end.
      if (promise._released) handle.destroy();
      return next;
    }
    void await_resume() const noexcept {}
  };
  FinalSuspend final_suspend() const noexcept { return {}; }

  void unhandled_exception() noexcept { _error = std::current_exception(); }

  template <typename A>
  auto await_transform(A&& awaitable) {
    return GuardedWait(awaiterOf(std::forward<A>(awaitable)), &_screen);
  }

  std::coroutine_handle<> _continuation;
  bool _released = false;
  std::exception_ptr _error;

 private:
  QPointer<const QObject> _screen;
};

template <typename T>
class Promise : public PromiseBase {
 public:
  template <typename Screen, typename... Args>
  Promise(Screen& screen, Args&&...) : PromiseBase(&screen) {
    static_assert(std::derived_from<std::remove_cvref_t<Screen>, ScreenState> ||
                      std::derived_from<std::remove_cvref_t<Screen>, ScreenPart>,
                  "a ScreenFlow is a member of a screen state or of one of its parts, or takes the screen first");
  }
  ScreenFlow<T> get_return_object() noexcept;
  template <typename V>
  void return_value(V&& value) {
    _value.emplace(std::forward<V>(value));
  }
  T result() {
    if (_error) std::rethrow_exception(_error);
    return std::move(*_value);
  }

 private:
  std::optional<T> _value;
};

template <>
class Promise<void> : public PromiseBase {
 public:
  template <typename Screen, typename... Args>
  Promise(Screen& screen, Args&&...) : PromiseBase(&screen) {
    static_assert(std::derived_from<std::remove_cvref_t<Screen>, ScreenState> ||
                      std::derived_from<std::remove_cvref_t<Screen>, ScreenPart>,
                  "a ScreenFlow is a member of a screen state or of one of its parts, or takes the screen first");
  }
  ScreenFlow<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void result() {
    if (_error) std::rethrow_exception(_error);
  }
};

}  // namespace flow_detail

// What a screen's flow returns: a coroutine that starts at once, like
// QCoro::Task, and whose every co_await checks on resuming that the screen
// still exists. Awaited like a task; dropped unfinished, it runs on by itself.
template <typename T>
class [[nodiscard]] ScreenFlow {
 public:
  using promise_type = flow_detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  explicit ScreenFlow(Handle handle) : _handle(handle) {}
  ScreenFlow(ScreenFlow&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
  ScreenFlow& operator=(ScreenFlow&& other) noexcept {
    if (this != &other) {
      _release();
      _handle = std::exchange(other._handle, {});
    }
    return *this;
  }
  ScreenFlow(const ScreenFlow&) = delete;
  ScreenFlow& operator=(const ScreenFlow&) = delete;
  ~ScreenFlow() { _release(); }

  bool isReady() const { return !_handle || _handle.done(); }
  // The flow as a plain task, for callers that take one.
  operator QCoro::Task<T>() &&;

  auto operator co_await() const noexcept {
    struct Awaiter {
      Handle handle;
      bool await_ready() const noexcept { return !handle || handle.done(); }
      void await_suspend(std::coroutine_handle<> awaiting) noexcept { handle.promise()._continuation = awaiting; }
      T await_resume() { return handle.promise().result(); }
    };
    return Awaiter{_handle};
  }

 private:
  void _release() {
    if (!_handle) return;
    if (_handle.done()) {
      _handle.destroy();
    } else {
      _handle.promise()._released = true;
    }
    _handle = {};
  }

  Handle _handle;
};

namespace flow_detail {
template <typename T>
ScreenFlow<T> Promise<T>::get_return_object() noexcept {
  return ScreenFlow<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline ScreenFlow<void> Promise<void>::get_return_object() noexcept {
  return ScreenFlow<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace flow_detail

// A task whose result is written down as soon as it arrives, whether or not
// the screen waiting for it still exists (a downloaded copy, an uploaded
// object's key): `record` must not touch the screen.
template <typename T, typename Record>
QCoro::Task<T> recordWhenDone(QCoro::Task<T> work, Record record) {
  T value = co_await std::move(work);
  record(value);
  co_return value;
}

// A flow as a plain task, for callers that take one (the tests' runner).
template <typename T>
QCoro::Task<T> asTask(ScreenFlow<T> flow) {
  co_return co_await std::move(flow);
}
inline QCoro::Task<> asTask(ScreenFlow<> flow) { co_await std::move(flow); }

template <typename T>
ScreenFlow<T>::operator QCoro::Task<T>() && {
  return asTask(std::move(*this));
}

}  // namespace sonavi
