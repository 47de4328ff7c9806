/*
 * Lets a worker thread ask a question through a prompter whose boxes must be shown on this
 * object's own thread. ask() packs the question into a posted PromptEvent and blocks on its
 * future. event() runs later on the owning thread, asks the wrapped prompter and fulfils the
 * promise, which releases the worker. When ask() is called on the owning thread itself, it asks
 * directly, because blocking there would stall the loop that has to deliver the event. The tsan
 * calls bracket the hand-over of the event between the two threads.
 */
#include "platform/window_thread_prompter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <future>

#include "platform/thread_sanitizer.h"

namespace {

// One question from a worker thread; the answer goes back through the promise. A posted event of
// our own rather than a blocking queued call, so the hand-over is one ThreadSanitizer can see.
class PromptEvent final : public QEvent {
public:
    static QEvent::Type eventType() {
        // The event type is registered once, on first use. The function-local static makes that
        // first registration thread-safe, so the first worker and the window thread agree on the
        // type.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    PromptEvent(const std::string& askedText, const std::string& askedCaption,
                PromptButtons askedButtons, PromptIcon askedIcon, PromptDefault askedDefault)
        : QEvent(eventType()),
          text(askedText),
          caption(askedCaption),
          buttons(askedButtons),
          icon(askedIcon),
          byDefault(askedDefault) {}

    std::string text;
    std::string caption;
    PromptButtons buttons;
    PromptIcon icon;
    PromptDefault byDefault;
    std::promise<PromptAnswer> answer;
};

}  // namespace

WindowThreadPrompter::WindowThreadPrompter(Prompter& shown, QObject* parent)
    : QObject(parent), shown_(shown) {}

PromptAnswer WindowThreadPrompter::ask(const std::string& text, const std::string& caption,
                                       PromptButtons buttons, PromptIcon icon,
                                       PromptDefault byDefault) {
    // On the owning thread the worker path would deadlock: answer.get() would wait on an event
    // that only this same thread's loop can deliver.
    if (QThread::currentThread() == thread()) {
        return shown_.ask(text, caption, buttons, icon, byDefault);
    }
    auto* question = new PromptEvent(text, caption, buttons, icon, byDefault);
    // The future is taken before posting, because once postEvent returns the event belongs to the
    // queue and may already have been handled and deleted.
    std::future<PromptAnswer> answer = question->answer.get_future();
    tsan::handedOver(question);
    {
        const tsan::PostingLock posting(thread());
        QCoreApplication::postEvent(this, question);
    }
    try {
        // This blocks the worker until event() sets the value. If the event is destroyed
        // unhandled, the promise breaks and get() throws std::future_error.
        return answer.get();
    } catch (const std::future_error&) {
        return PromptAnswer::Cancel;  // dropped unasked: the window thread went first
    }
}

bool WindowThreadPrompter::event(QEvent* e) {
    tsan::takenOver(e);
    if (e->type() == PromptEvent::eventType()) {
        auto* question = static_cast<PromptEvent*>(e);
        // set_value wakes the waiting worker. The event itself is deleted by Qt after delivery, so
        // nothing here may keep the pointer.
        question->answer.set_value(shown_.ask(question->text, question->caption, question->buttons,
                                              question->icon, question->byDefault));
        return true;
    }
    return QObject::event(e);
}
