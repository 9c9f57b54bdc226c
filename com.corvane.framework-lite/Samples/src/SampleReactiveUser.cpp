#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Corvane/Lite/Samples/SampleUsers.hpp"
#include "engine/time.hpp"

namespace Corvane::Lite::Samples {

namespace rx = engine::rx;

void SampleReactiveUser::Log(const std::string& what) const {
    if (_logger) _logger->Log("[SampleReactiveUser]: " + what);
}

void SampleReactiveUser::Start() {
    if (!_messageBroker || !_logger) return;  // injection failed: the container logged why
    _mainThread = std::this_thread::get_id();
    PublishAndSubscribe();
    ObserverTest();
    StreamFeatures();
}

void SampleReactiveUser::OnDestroy() {
    _disposables.Dispose();
}

void SampleReactiveUser::PublishAndSubscribe() {
    _messageBroker->Receive<SampleEvent2>()
        .Subscribe([this](const SampleEvent2& e) {
            Log("SampleEvent2 received: " + std::to_string(e.arg1) + e.arg2);
        })
        .AddTo(_disposables);
    _messageBroker->Receive<SampleEvents>()
        .Subscribe([this](const SampleEvents& e) { StartTimerTest(e); })
        .AddTo(_disposables);
    _messageBroker->Receive<SampleEvents>()
        .Where([](const SampleEvents& e) { return e == SampleEvents::Test2; })
        .Subscribe([this](const SampleEvents& e) { StartTimerTest(e); })
        .AddTo(_disposables);

    _messageBroker->Publish(SampleEvent2{1000, " asdfg"});
    _messageBroker->Publish(SampleEvents::Test1);
    _messageBroker->Publish(SampleEvents::Test2);
}

void SampleReactiveUser::StartTimerTest(SampleEvents event) {
    const std::string name(ToString(event));
    rx::Timer(3.0).Subscribe([this, name] { Log("Timer: " + name + " after 3 s"); }).AddTo(_disposables);
    rx::Interval(1.0)
        .Subscribe([this, name] { Log("Interval: " + name + " every 1 s"); })
        .AddTo(_disposables);
}

void SampleReactiveUser::ObserverTest() {
    onReactiveEvent.Subscribe([this](const int& value) { Log("onReactiveEvent: " + std::to_string(value)); })
        .AddTo(_disposables);
    onReactiveEvent.OnNext(5);
    FromEvent(onReactiveEvent2).Subscribe([this] { Log("onReactiveEvent2 raised"); }).AddTo(_disposables);
    onReactiveEvent2.Raise();
}

void SampleReactiveUser::StreamFeatures() {
    StartWorker();
    rx::MainThread::EveryUpdate()
        .Where([](const std::int64_t&) { return engine::Time::FrameCount() % 10 == 0; })
        .Subscribe([this] { Log("Frame " + std::to_string(engine::Time::FrameCount())); })
        .AddTo(_disposables);
    rx::AppEvents::Pause()
        .Subscribe([this](const bool& paused) {
            Log(std::string("Application pause: ") + (paused ? "True" : "False"));
        })
        .AddTo(_disposables);
    rx::AppEvents::Focus()
        .Subscribe([this](const bool& focus) {
            Log(std::string("Application focus: ") + (focus ? "True" : "False"));
        })
        .AddTo(_disposables);
    rx::AppEvents::Quit().Subscribe([this] { Log("Application quit"); }).AddTo(_disposables);
}

void SampleReactiveUser::StartWorker() {
    // The worker sleeps in real time, but a run's output must not depend on how fast frames
    // are computed: the result is logged at a fixed point of game time (kWorkerSeconds), and
    // if the worker is still asleep there (a headless run outpaces the clock), the main thread
    // waits for it. At normal frame rates it has long finished and its delivery on the main
    // thread is what gets logged.
    auto finished = std::make_shared<std::promise<int>>();
    _workerFinished = finished->get_future().share();
    rx::Start([finished] {
        std::this_thread::sleep_for(std::chrono::duration<double>(kWorkerSeconds));
        finished->set_value(10);
        return 10;
    }).Subscribe([this](const int& result) {
          _workerResult = result;
      }).AddTo(_disposables);
    rx::Timer(kWorkerSeconds)
        .Subscribe([this] { LogWorkerResult(_workerResult ? *_workerResult : _workerFinished.get()); })
        .AddTo(_disposables);
}

void SampleReactiveUser::LogWorkerResult(int result) {
    if (_workerLogged) return;
    _workerLogged = true;
    const bool onMain = std::this_thread::get_id() == _mainThread;
    Log("Worker thread finished with " + std::to_string(result) +
        (onMain ? ", logged on the main thread" : ", logged off the main thread"));
}

}  // namespace Corvane::Lite::Samples
