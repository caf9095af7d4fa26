#include <gtest/gtest.h>

#include <atomic>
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
WaitingOutput* BuildPipeline(TestEngine& engine, WaitingDecoder** decoderOut = nullptr) {
  auto* output = new WaitingOutput(&engine.context);
  auto* input = CreateFileInputStage(&engine.context);
  auto* decoder = new WaitingDecoder(&engine.context);
  decoder->SetInputStage(input);
  decoder->SetOutputStage(output);
  output->SetInputStage(input);
  output->SetDecoderStage(decoder);
  if (decoderOut) *decoderOut = decoder;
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
