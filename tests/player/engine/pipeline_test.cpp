#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "player/audio_stage.h"
#include "player/engine_thread.h"
#include "player/file_input_stage.h"
#include "stage_fixtures.h"

namespace {

// A decoder whose thread only waits to be woken, as the real one does before
// the output first asks for data.
class WaitingDecoder : public DecoderStage {
 public:
  using DecoderStage::DecoderStage;
  ~WaitingDecoder() override { EndThread(thread_); }
  int32_t Attach(PullBuffer* input, PullBuffer** output) override {
    SetInputBuffer(input);
    outputBuffer = new EventBuffer(4608 * 8, 0, context);
    *output = outputBuffer;
    thread_ = CreateEngineThread();
    return thread_->Start(
               [](void* self) {
                 auto* d = static_cast<WaitingDecoder*>(self);
                 while (!d->WaitForWake()) {
                 }
               },
               this)
               ? kError_Success
               : kError_ThreadNotCreated;
  }
  int32_t SeekToFrame(int32_t frame) override {
    seekedTo = frame;
    return 0;
  }
  int32_t SetupDecoder() override { return 0; }
  int32_t SetEqualizerEnabled(bool) override { return 0; }
  int32_t SetEqualizerGains(const float*) override { return 0; }
  int32_t ListExtensions(std::vector<std::string>*) override { return 0; }
  int32_t GetTrackSeconds(const char*, float*) override { return 0; }
  bool CanDecode(const char*) override { return true; }
  int32_t ExtractMediaInfo(const char*, MetaData*) override { return 0; }

  std::atomic<int32_t> seekedTo{-1};

 private:
  EngineThread* thread_ = nullptr;
};

// An output whose thread waits to be resumed, as a new pipeline's does.
class WaitingOutput : public OutputStage {
 public:
  explicit WaitingOutput(EngineContext* context) : OutputStage(context) {
    thread_ = CreateEngineThread();
    thread_->Start(
        [](void* self) {
          auto* o = static_cast<WaitingOutput*>(self);
          while (!o->isExiting()) o->pauseSemaphore->Wait();
        },
        this);
  }
  ~WaitingOutput() override { EndThread(thread_); }
  int32_t OpenDevice(const OutputFormat&) override { return 0; }
  int32_t QueryVolume() override { return 0; }
  void ApplyVolume(int32_t) override {}
  void ResetDevice(bool) override { ++resets; }
  int32_t preBuffer() const { return preBufferMs; }

  std::atomic<int> resets{0};

 private:
  EngineThread* thread_ = nullptr;
};

// An output stage wired to a file input and a waiting decoder, as the core
// builds a pipeline.
WaitingOutput* BuildPipeline(TestEngine& engine, WaitingDecoder** decoderOut = nullptr,
                             FileInputStage** inputOut = nullptr) {
  auto* output = new WaitingOutput(&engine.context);
  auto* input = CreateFileInputStage(&engine.context);
  auto* decoder = new WaitingDecoder(&engine.context);
  decoder->SetInputStage(input);
  decoder->SetOutputStage(output);
  output->SetInputStage(input);
  output->SetDecoderStage(decoder);
  if (decoderOut) *decoderOut = decoder;
  if (inputOut) *inputOut = input;
  return output;
}

}  // namespace

TEST(OutputStage, DestroyingItEndsAllThreeStageThreads) {
  std::vector<uint8_t> bytes(40000, 0x55);
  std::string path = WriteFile("pipeline.mp3", bytes);
  int threadsBefore = ThreadCount();
  TestEngine engine;
  WaitingDecoder* decoder = nullptr;
  WaitingOutput* output = BuildPipeline(engine, &decoder);
  ASSERT_EQ(output->OpenUrl(path.c_str()), kError_Success);
  EXPECT_EQ(ThreadCount(), threadsBefore + 3);
  // Seeking pauses, flushes and resumes all three under the output's lock.
  EXPECT_EQ(output->SeekToFrame(12), kError_Success);
  EXPECT_EQ(decoder->seekedTo.load(), 12);
  EXPECT_FALSE(output->isPaused());
  delete output;  // owns the other two
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST(OutputStage, AFailingOpenIsReportedOnceAndLeavesNoThread) {
  int threadsBefore = ThreadCount();
  TestEngine engine;
  WaitingOutput* output = BuildPipeline(engine);
  EXPECT_EQ(output->OpenUrl((TempFolder() + "/missing.mp3").c_str()), 1);
  delete output;
  EXPECT_EQ(ThreadCount(), threadsBefore);
  EXPECT_EQ(engine.target.Types(), (std::vector<int32_t>{kPlayerErrorText, kPlayerTrackFailed}));
}

TEST(OutputStage, PauseResetsTheDeviceAndPreBufferIsHeldToItsLimit) {
  TestEngine engine;
  engine.prefs.values["PreBuffer"] = "100000000";
  WaitingOutput output(&engine.context);
  EXPECT_EQ(output.preBuffer(), OutputStage::kMaxPreBufferMs);
  engine.prefs.values["PreBuffer"] = "250";
  EXPECT_EQ(WaitingOutput(&engine.context).preBuffer(), 250);
  output.PauseStage();
  EXPECT_TRUE(output.isPaused());
  EXPECT_EQ(output.resets.load(), 1);
  EXPECT_TRUE(output.PollWait());
  output.ResumeStage();
  EXPECT_FALSE(output.isPaused());
}

// Standard input with a writer that never writes: the reader thread waits in
// a read, holding the file lock. Flushing and seeking must not wait for it.
TEST(OutputStage, FlushAndSeekDoNotWaitForAQuietPipe) {
  enum Call { kFlushInput, kSeekInput, kSeekToFrame };
  for (Call call : {kFlushInput, kSeekInput, kSeekToFrame}) {
    SCOPED_TRACE(call);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int savedStdin = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    TestEngine engine;
    WaitingDecoder* decoder = nullptr;
    FileInputStage* input = nullptr;
    WaitingOutput* output = BuildPipeline(engine, &decoder, &input);
    ASSERT_EQ(output->OpenUrl("-"), kError_Success);
    input->SignalWake();  // the reader starts and blocks reading the tag
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto done = std::async(std::launch::async, [&]() -> int32_t {
      int64_t at = 0;
      switch (call) {
        case kFlushInput:
          return input->FlushBuffer();
        case kSeekInput:
          return input->SeekTo(&at, 0, SEEK_SET) == kError_SeekOperationFailed && at == -1
                     ? kError_Success
                     : kError_InvalidError;
        case kSeekToFrame:
          return output->SeekToFrame(5);
      }
      return kError_InvalidError;
    });
    // A generous bound: the call either returns at once or waits for input
    // that never comes.
    const bool returned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "waited for input on a quiet pipe";
    close(fds[1]);  // the reader sees the end and lets a waiting call go
    EXPECT_EQ(done.get(), kError_Success);
    if (call == kSeekToFrame) {
      EXPECT_EQ(decoder->seekedTo.load(), 5);
      EXPECT_FALSE(output->isPaused());
    }
    delete output;
    dup2(savedStdin, 0);
    close(savedStdin);
  }
}
