// The player controller on the real engine and the null sound output: its
// commands, the status it keeps, the file chooser and its teardown.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include <gmock/gmock.h>

#include "../playback/playback_fixture.h"
#include "platform/ui/choosers.h"
#include "player/player_controller.h"
#include "player/sound_output_stage.h"

namespace {

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int32_t kTeardownBoundMs = 60000;  // the sanitizers slow the threads many times
#else
constexpr int32_t kTeardownBoundMs = 5000;
#endif

const std::string& LongTrack(int n) {
  // Two tracks of the same length: the same frame count in a list of the same size.
  static std::string tracks[2] = {MakeTrack("first.mp3", "lame --quiet -b 128", 20.0, 44100, 1),
                                  MakeTrack("second.mp3", "lame --quiet -b 128", 20.0, 44100, 2)};
  return tracks[n];
}

char* DoubleNulList(const std::vector<std::string>& files) {
  std::string list;
  for (const auto& f : files) list += f + '\0';
  list += '\0';
  char* out = new char[list.size()];
  memcpy(out, list.data(), list.size());
  return out;
}

PlayerStatus StatusOf(PlayerController* c) {
  PlayerStatus s;
  c->GetStatus(&s);
  return s;
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { PlayerController::teardownWaitMs = kTeardownBoundMs; }
  void TearDown() override {
    delete controller;
    plat::SetChooserTestHook(nullptr);
  }
  void Make(const std::vector<std::string>& files) {
    controller = CreatePlayerController(files.empty() ? nullptr : DoubleNulList(files));
    ASSERT_NE(controller, nullptr);
  }
  // Waits until the status says the track plays and its position has passed the time.
  bool PlaysTrack(const std::string& url, float after = 0.05f) {
    return Eventually([&] {
      PlayerStatus s = StatusOf(controller);
      return url == s.title && s.posTotalSeconds > after;
    });
  }
  float Position() { return StatusOf(controller).posTotalSeconds; }

  PlayerController* controller = nullptr;
};

TEST_F(ControllerTest, CommandsReachTheEngineAsTheTableSays) {
  Make({LongTrack(0), LongTrack(1)});
  // The engine starts playing on its own.
  ASSERT_TRUE(PlaysTrack(LongTrack(0)));
  PlayerStatus s = StatusOf(controller);
  EXPECT_EQ(s.trackNumber, 1);
  EXPECT_EQ(s.trackCount, 2);
  EXPECT_GT(s.totalFrames, 700);  // 20 s of 1152-sample frames at 44.1 kHz: 765
  EXPECT_NEAR(s.secondsPerFrame, 1152.0f / 44100.0f, 1e-6f);
  EXPECT_EQ(s.lengthTotalSeconds, 20);  // frames x seconds per frame, truncated
  EXPECT_EQ(s.lengthMinutes * 60 + s.lengthSeconds, s.lengthTotalSeconds);

  EXPECT_EQ(controller->Next(), 0);
  ASSERT_TRUE(PlaysTrack(LongTrack(1)));
  EXPECT_EQ(StatusOf(controller).trackNumber, 2);

  EXPECT_EQ(controller->Previous(), 0);
  ASSERT_TRUE(PlaysTrack(LongTrack(0)));
  EXPECT_EQ(StatusOf(controller).trackNumber, 1);

  // Pause holds the position; Play resumes from it.
  EXPECT_EQ(controller->Pause(), 0);
  ASSERT_TRUE(Eventually([&] {
    const float before = Position();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return Position() == before;
  }));
  const float held = Position();
  EXPECT_EQ(controller->Play(), 0);
  ASSERT_TRUE(Eventually([&] { return Position() > held + 0.2f; }));

  // Stop ends the pipeline; Play starts the track again from its beginning.
  EXPECT_EQ(controller->Stop(), 0);
  ASSERT_TRUE(Eventually([&] { return controller->core->LivePipelines() == 0; }));
  const float stoppedAt = Position();
  ASSERT_GT(stoppedAt, 0.3f);
  EXPECT_EQ(controller->Play(), 0);
  // The status keeps the stopped position until the new pipeline's first
  // time: any position below it, 0 included, is the new one. (Waiting for a
  // position above 0 as well gave the check one second of playing to see
  // "0:0:1" in, which a busy machine could miss.)
  ASSERT_TRUE(Eventually([&] { return Position() < stoppedAt; }));
}

TEST_F(ControllerTest, ANewTrackOfTheSameShapeStillReachesACallersCopy) {
  Make({LongTrack(0), LongTrack(1)});
  PlayerStatus mine;  // kept between calls, as the panel keeps it
  ASSERT_TRUE(Eventually([&] {
    controller->GetStatus(&mine);
    return LongTrack(0) == mine.title && mine.posTotalSeconds > 0.05f;
  }));
  const int32_t frames = mine.totalFrames;
  controller->Next();
  ASSERT_TRUE(Eventually([&] {
    controller->GetStatus(&mine);
    return LongTrack(1) == mine.title;
  })) << "the title stayed " << mine.title;
  EXPECT_EQ(mine.trackNumber, 2);
  EXPECT_EQ(mine.totalFrames, frames);
}

TEST_F(ControllerTest, StatusCopiesArriveWholeWhileTracksChange) {
  Make({LongTrack(0), LongTrack(1)});
  ASSERT_TRUE(PlaysTrack(LongTrack(0)));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0}, seenSecond{0};
  // The window thread's side: keeps one copy and reads it again and again,
  // as the panel does, while the event thread writes every report.
  std::thread reader([&] {
    PlayerStatus s;
    while (!done) {
      controller->GetStatus(&s);
      ++reads;
      const bool first = LongTrack(0) == s.title, second = LongTrack(1) == s.title;
      if (second) ++seenSecond;
      if ((first && s.trackNumber != 1) || (second && s.trackNumber != 2) ||
          s.lengthHours * 3600 + s.lengthMinutes * 60 + s.lengthSeconds != s.lengthTotalSeconds)
        ++torn;
    }
  });
  for (int i = 0; i < 6; ++i) {
    if (i % 2 == 0) controller->Next(); else controller->Previous();
    PlaysTrack(i % 2 == 0 ? LongTrack(1) : LongTrack(0), 0.0f);
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GT(reads, 100);
  EXPECT_GT(seenSecond, 0);
}

TEST_F(ControllerTest, TrackReportsFillTheRecord) {
  Make({});
  struct Case {
    float seconds;
    int32_t total, hours, minutes, secs;
  } cases[] = {
      {3600.0f, 3600, 1, 0, 0},
      {3599.9f, 3599, 0, 59, 59},
      {61.5f, 61, 0, 1, 1},
      {0.0f, 0, 0, 0, 0},
      {-1.0f, -1, 0, 0, -1},  // an unknown length stays what it says
      {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0},
      {1e20f, 0, 0, 0, 0},
  };
  uint32_t lastGeneration = StatusOf(controller).generation;
  for (const Case& c : cases) {
    TrackInfoEvent info;
    info.totalSeconds = c.seconds;
    info.trackNumber = 3;
    info.trackCount = 7;
    info.SetUrl("/music/a.mp3");
    EXPECT_EQ(controller->OnPlayerEvent(&info), 0);
    PlayerStatus s = StatusOf(controller);
    EXPECT_EQ(s.lengthTotalSeconds, c.total) << c.seconds;
    EXPECT_EQ(s.lengthHours, c.hours) << c.seconds;
    EXPECT_EQ(s.lengthMinutes, c.minutes) << c.seconds;
    EXPECT_EQ(s.lengthSeconds, c.secs) << c.seconds;
    EXPECT_EQ(s.trackNumber, 3);
    EXPECT_EQ(s.trackCount, 7);
    EXPECT_STREQ(s.title, "/music/a.mp3");
    EXPECT_NE(s.generation, lastGeneration);
    lastGeneration = s.generation;
  }

  // A long URL is cut to 259 characters.
  TrackInfoEvent info;
  info.SetUrl(std::string(400, 'x').c_str());
  controller->OnPlayerEvent(&info);
  EXPECT_EQ(std::string(StatusOf(controller).title), std::string(259, 'x'));

  PlayTimeEvent time;
  time.hours = 1;
  time.minutes = 2;
  time.seconds = 3;
  time.totalSeconds = 3723.5f;
  MpegParamsEvent params;
  params.totalFrames = 1234;
  params.secondsPerFrame = 0.026f;
  controller->OnPlayerEvent(&time);
  controller->OnPlayerEvent(&params);
  PlayerStatus s = StatusOf(controller);
  EXPECT_EQ(s.posHours, 1);
  EXPECT_EQ(s.posMinutes, 2);
  EXPECT_EQ(s.posSeconds, 3);
  EXPECT_EQ(s.posTotalSeconds, 3723.5f);
  EXPECT_EQ(s.totalFrames, 1234);
  EXPECT_EQ(s.secondsPerFrame, 0.026f);

  // A copy of the current track takes only the position; any other takes all.
  PlayerStatus mine = s;
  strcpy(mine.title, "stale");
  mine.posSeconds = 0;
  controller->GetStatus(&mine);
  EXPECT_STREQ(mine.title, "stale");
  EXPECT_EQ(mine.posSeconds, 3);
  mine.totalFrames = 99;
  controller->GetStatus(&mine);
  EXPECT_STREQ(mine.title, std::string(259, 'x').c_str());
}

TEST_F(ControllerTest, AnEmptyListPlaysNothingAndEndsCleanly) {
  const int threadsBefore = ThreadCount();
  Make({});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  PlayerStatus s = StatusOf(controller);
  EXPECT_EQ(s.trackCount, 0);
  EXPECT_EQ(s.title[0], '\0');
  EXPECT_EQ(s.posTotalSeconds, 0.0f);
  EXPECT_EQ(controller->core->LivePipelines(), 0);
  delete controller;
  controller = nullptr;
  EXPECT_FALSE(PlayerController::LastTeardownTimedOut());
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(ControllerTest, DeletingWhileATrackPlaysEndsEveryEngineThread) {
  // The sound device (with the sound library's own threads) lives on once made.
  ASSERT_NE(DirectSoundOutput::SharedDevice(nullptr), nullptr);
  const int threadsBefore = ThreadCount();
  Make({LongTrack(0)});
  ASSERT_TRUE(PlaysTrack(LongTrack(0), 0.3f));
  EXPECT_GT(ThreadCount(), threadsBefore + 2);  // event, reader, decoder, sound card
  delete controller;
  controller = nullptr;
  EXPECT_FALSE(PlayerController::LastTeardownTimedOut());
  EXPECT_EQ(DirectSoundOutput::LiveCount(), 0);
  EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST_F(ControllerTest, ChosenFilesReplaceTheListAndPlayFromTheFirst) {
  Make({LongTrack(0)});
  ASSERT_TRUE(PlaysTrack(LongTrack(0)));
  std::vector<std::string> asked;
  plat::FileChooserOptions options;
  std::vector<std::string> answer;
  plat::SetChooserTestHook([&](const plat::ChooserRequest& r, plat::ChooserAnswer* a) {
    asked.push_back(r.title);
    EXPECT_EQ(r.kind, plat::ChooserKind::kOpenFiles);
    if (r.options) options = *r.options;
    a->paths = answer;
    return !answer.empty();
  });

  controller->OpenFiles(nullptr);  // cancelled: nothing changes
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Open Audio File");
  EXPECT_TRUE(options.multiSelect);
  ASSERT_EQ(options.filters.size(), 2u);
  EXPECT_EQ(options.filters[0].patterns, "*.mp1;*.mp2;*.mp3;*.mpp");
  EXPECT_EQ(options.filters[1].name, "All Files (*.*)");
  EXPECT_EQ(options.filterIndex, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(std::string(StatusOf(controller).title), LongTrack(0));

  // Three chosen files (one too long for the engine's names): the two others
  // replace the list and the first of them plays.
  answer = {LongTrack(1), "/" + std::string(300, 'n') + ".mp3", LongTrack(0)};
  controller->OpenFiles(nullptr);
  ASSERT_TRUE(PlaysTrack(LongTrack(1)));
  PlayerStatus s = StatusOf(controller);
  EXPECT_EQ(s.trackNumber, 1);
  EXPECT_EQ(s.trackCount, 2);
}

TEST(TrackListFromChosenFiles, KeepsWhatTheEngineCanTake) {
  const std::string fit(259, 'a'), tooLong(260, 'b');
  struct Case {
    std::vector<std::string> paths;
    std::string list;
  } cases[] = {
      {{}, ""},
      {{"/m/a.mp3"}, std::string("/m/a.mp3\0\0", 10)},
      {{"/m/a.mp3", "", "/m/b.mp3"}, std::string("/m/a.mp3\0/m/b.mp3\0\0", 19)},
      {{tooLong}, ""},
      {{fit, tooLong}, fit + std::string("\0\0", 2)},
      {{std::string("/m/a\0b.mp3", 10)}, ""},  // a name with a NUL would split in two
  };
  for (const Case& c : cases) EXPECT_EQ(BuildTrackList(c.paths), c.list);

  // The byte bound: as many whole names as fit, never a cut one.
  std::vector<std::string> many(200, fit);
  const std::string list = BuildTrackList(many);
  EXPECT_LE(list.size(), PlayerController::kMaxListBytes);
  EXPECT_EQ(list.size(), (PlayerController::kMaxListBytes - 1) / 260 * 260 + 1);
}

// Run in a child process that ends with _exit: the engine left behind keeps
// running with the objects it was left until the process ends.
void DeleteAStuckController() {
  // A named pipe without a writer: opening it blocks the engine's event thread.
  const std::string fifo = TempFolder() + "/stuck.mp3";
  if (mkfifo(fifo.c_str(), 0600) != 0) exit(2);
  PlayerController* c = CreatePlayerController(DoubleNulList({fifo}));
  if (!c) exit(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  PlayerController::teardownWaitMs = 300;
  const auto start = std::chrono::steady_clock::now();
  delete c;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!PlayerController::LastTeardownTimedOut()) exit(4);
  if (seconds > 2.0) exit(5);
  // The engine's late closing call now reaches the listener it was left,
  // never the freed controller: let it go and give it time to answer.
  int writer = open(fifo.c_str(), O_WRONLY);
  if (writer < 0) exit(6);
  close(writer);
  // Once it has answered, the core it was left can go: its destructor waits
  // for the event thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  delete PlayerCore::Instance(nullptr);
  _exit(0);
}

TEST(ControllerTeardown, GivesUpOnAnEngineThatNeverAnswers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A sanitizer's report in the child would show on its error output.
  EXPECT_EXIT(DeleteAStuckController(), ::testing::ExitedWithCode(0),
              ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

}  // namespace
