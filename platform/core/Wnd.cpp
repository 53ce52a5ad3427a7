#include "platform/core/Wnd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

// One lock guards every hand-off; sends are rare enough (one per datagram or
// serial byte) that sharing it costs nothing measurable.
static std::mutex& SendMutex() {
  static std::mutex mutex;
  return mutex;
}

struct PendingSend {
  enum class State { Waiting, Running, Done };
  State state = State::Waiting;
  bool handled = false;
  LRESULT result = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  SendChannel* channel = nullptr;  // cleared when the channel lets go of the call
  std::condition_variable done;
};

// Marks a waiting call finished without running it. Caller holds SendMutex.
static void ReleaseLocked(PendingSend& call) {
  if (call.state != PendingSend::State::Waiting) return;
  call.state = PendingSend::State::Done;
  call.handled = false;
  call.result = 0;
  call.done.notify_all();
}

SendChannel::~SendChannel() { Close(); }

void SendChannel::Open() {
  std::lock_guard lock(SendMutex());
  open_ = true;
}

void SendChannel::Close() {
  std::lock_guard lock(SendMutex());
  open_ = false;
  for (PendingSend* call : pending_) {
    call->channel = nullptr;
    ReleaseLocked(*call);
  }
  pending_.clear();
}

bool SendChannel::IsOpen() const {
  std::lock_guard lock(SendMutex());
  return open_;
}

// The GUI-thread end of a window's hand-offs. A worker queues its call under
// SendMutex and posts a bare event that carries no data; the receiver takes
// the oldest queued call under the same lock. Keeping the call out of the
// event matters: Qt's event queue is invisible to ThreadSanitizer, so data
// handed over inside a posted functor would look like a race, while data
// handed over under SendMutex is understood.
class SendReceiver : public QObject {
 public:
  explicit SendReceiver(CWnd& window) : window_(window) {}

  static QEvent::Type DeliveryEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

  bool event(QEvent* e) override {
    // The worker made and posted the event under SendMutex; taking the lock
    // before reading it orders that read after the post for the sanitizer.
    std::unique_lock lock(SendMutex());
    const bool delivery = e->type() == DeliveryEvent();
    lock.unlock();
    if (!delivery) return QObject::event(e);
    window_.DeliverNext();
    return true;
  }

 private:
  CWnd& window_;
};

struct WindowRef::Life {
  std::atomic<CWnd*> window;
};

CWnd* WindowRef::Get() const { return life_ ? life_->window.load() : nullptr; }

}  // namespace platform

using platform::PendingSend;
using platform::SendMutex;

CWnd::CWnd() : life_(std::make_shared<platform::WindowRef::Life>()) {
  life_->window = this;
  receiver_ = new platform::SendReceiver(*this);
  if (QCoreApplication* app = QCoreApplication::instance(); app && receiver_->thread() != app->thread()) {
    receiver_->moveToThread(app->thread());
  }
  guiThread_ = receiver_->thread();
}

CWnd::~CWnd() {
  ReleasePendingSends();
  delete receiver_;
}

void CWnd::ReleasePendingSends() {
  life_->window = nullptr;
  std::lock_guard lock(SendMutex());
  accepting_ = false;
  for (const auto& call : pending_) {
    if (call->channel) call->channel->pending_.erase(call.get());
    call->channel = nullptr;
    ReleaseLocked(*call);
  }
  pending_.clear();
}

std::size_t CWnd::PendingSendCount() const {
  std::lock_guard lock(SendMutex());
  return pending_.size();
}

bool CWnd::IsOwnThread() const { return QThread::currentThread() == guiThread_; }

platform::WindowRef CWnd::Ref() const {
  platform::WindowRef ref;
  ref.life_ = life_;
  return ref;
}

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM) { return 0; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsOwnThread()) return WindowProc(message, wParam, lParam);
  return SendFromWorker(nullptr, message, wParam, lParam, nullptr);
}

LRESULT CWnd::SendMessageVia(platform::SendChannel& channel, UINT message, WPARAM wParam, LPARAM lParam,
                             bool* handled) {
  if (IsOwnThread()) {
    if (!channel.IsOpen()) {
      if (handled) *handled = false;
      return 0;
    }
    if (handled) *handled = true;
    return WindowProc(message, wParam, lParam);
  }
  return SendFromWorker(&channel, message, wParam, lParam, handled);
}

LRESULT CWnd::SendFromWorker(platform::SendChannel* channel, UINT message, WPARAM wParam, LPARAM lParam,
                             bool* handled) {
  auto call = std::make_shared<PendingSend>();
  call->message = message;
  call->wParam = wParam;
  call->lParam = lParam;
  {
    std::lock_guard lock(SendMutex());
    if (!accepting_ || (channel && !channel->open_)) {
      if (handled) *handled = false;
      return 0;
    }
    pending_.insert(call);
    if (channel) {
      channel->pending_.insert(call.get());
      call->channel = channel;
    }
    delivery_.push_back(call);
    // Posted under the lock: once ReleasePendingSends has run, nothing can
    // post to a receiver that the destructor is about to delete.
    QCoreApplication::postEvent(receiver_, new QEvent(platform::SendReceiver::DeliveryEvent()));
  }

  std::unique_lock lock(SendMutex());
  call->done.wait(lock, [&] { return call->state == PendingSend::State::Done; });
  if (handled) *handled = call->handled;
  return call->result;
}

void CWnd::DeliverNext() {
  std::shared_ptr<PendingSend> call;
  {
    std::lock_guard lock(SendMutex());
    if (delivery_.empty()) return;
    call = std::move(delivery_.front());
    delivery_.pop_front();
    if (call->state != PendingSend::State::Waiting) return;  // released meanwhile
    call->state = PendingSend::State::Running;
    pending_.erase(call);
    if (call->channel) call->channel->pending_.erase(call.get());
    call->channel = nullptr;
  }
  const LRESULT result = WindowProc(call->message, call->wParam, call->lParam);
  std::lock_guard lock(SendMutex());
  call->result = result;
  call->handled = true;
  call->state = PendingSend::State::Done;
  call->done.notify_all();
}
