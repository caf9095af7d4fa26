// The player core with its real pipeline on the null sound output: command
// tables, track order, failing and bad tracks, quit.
#include <gtest/gtest.h>

#include <cstring>

#include "playback_fixture.h"
#include "player/engine_arguments.h"
#include "player/engine_thread.h"
#include "player/sound_output_stage.h"
#include "tools/mpadecode/stream_decoder.h"

namespace {

using Types = std::vector<int32_t>;

const std::string& ShortTrack(int n) {
  static std::string tracks[3] = {
      MakeTrack("a.mp3", "lame --quiet -b 128", 0.6, 44100, 1),
      MakeTrack("b.mp2", "twolame --quiet -b 192", 0.6, 44100, 2),
      MakeTrack("c.mp3", "lame --quiet -b 64", 0.6, 22050, 3)};
  return tracks[n];
}

const std::string& LongTrack(int n = 0) {
  static std::string tracks[2] = {MakeTrack("long.mp3", "lame --quiet -b 128", 20.0, 44100, 1),
                                  MakeTrack("long2.mp3", "lame --quiet -b 96", 20.0, 44100, 2)};
  return tracks[n];
}

// Only the state changes and track ends of a list of event types.
Types StateEvents(const Types& all) {
  Types out;
  for (int32_t t : all)
    if (t == kPlayerPlaying || t == kPlayerPaused || t == kPlayerStopped ||
        t == kPlayerTrackEnded || t == kPlayerListEnded)
      out.push_back(t);
  return out;
}

TEST(PlayerCore, CommandsChangeTheStateAsTheTableSays) {
  EngineUnderTest e;
  ASSERT_TRUE(e.Start({LongTrack()}));
  struct Step {
    int32_t command;
    Types heard;
  };
  const Step steps[] = {
      {kPlayerPlay, {kPlayerPlaying}},
      {kPlayerPause, {kPlayerPaused}},
      {kPlayerPause, {}},
      {kPlayerPlay, {kPlayerPlaying}},  // resumes, no rebuild
      {kPlayerPlay, {kPlayerStopped, kPlayerPlaying}},  // restarts
      {kPlayerTogglePause, {kPlayerPaused}},
      {kPlayerTogglePause, {kPlayerPlaying}},
      {kPlayerStop, {kPlayerStopped}},
      {kPlayerStop, {}},
      {kPlayerPause, {}},
      {kPlayerPlayPaused, {kPlayerPlaying, kPlayerPaused}},
      {kPlayerUnpause, {kPlayerPlaying}},
      {kPlayerStop, {kPlayerStopped}},
  };
  // A relayed text after each command marks where its broadcasts end.
  int marks = 0;
  size_t seen = 0;
  for (const Step& s : steps) {
    e.Post(s.command);
    e.core->PostEvent(new TextEvent(kPlayerStatusText, "mark"));
    ++marks;
    ASSERT_TRUE(e.WaitFor([&] { return e.listener.Count(kPlayerStatusText) == marks; }))
        << "command " << s.command;
    Types all = e.listener.Types();
    Types step(all.begin() + static_cast<long>(seen), all.end());
    seen = all.size();
    EXPECT_EQ(StateEvents(step), s.heard) << "command " << s.command;
  }
  EXPECT_LT(e.Quit(), kQuitBoundSeconds);
  EXPECT_EQ(e.listener.closings, 1);
}

TEST(PlayerCore, AnEmptyListPlaysNothingAndNextWhileStoppedOnlyMoves) {
  {
    EngineUnderTest e;
    ASSERT_TRUE(e.Start({}));
    e.Post(kPlayerPlay);
    e.Post(kPlayerQueryState);
    ASSERT_TRUE(e.WaitFor([&] { return e.listener.Count(kPlayerStopped) == 1; }));
    EXPECT_EQ(StateEvents(e.listener.Types()), Types{kPlayerStopped});  // only the query
  }

  EngineUnderTest f;
  ASSERT_TRUE(f.Start({ShortTrack(0), ShortTrack(1), ShortTrack(2)}));
  f.Post(kPlayerNext);
  f.Post(kPlayerNext);
  f.Post(kPlayerPrevious);
  f.Post(kPlayerQueryState);
  ASSERT_TRUE(f.WaitFor([&] { return f.listener.Count(kPlayerStopped) == 1; }));
  EXPECT_EQ(f.core->trackListForTests()->CurrentIndex(), 1);
  EXPECT_EQ(f.core->LivePipelines(), 0);
  f.Post(kPlayerPrevious);
  f.Post(kPlayerPrevious);  // wraps for the user
  f.Post(kPlayerQueryState);
  ASSERT_TRUE(f.WaitFor([&] { return f.listener.Count(kPlayerStopped) == 2; }));
  EXPECT_EQ(f.core->trackListForTests()->CurrentIndex(), 2);
}

TEST(PlayerCore, TracksPlayInOrderAndTheListEndsAtTheFirst) {
  EngineUnderTest e;
  ASSERT_TRUE(e.Start({ShortTrack(0), ShortTrack(1), ShortTrack(2)}));
  e.Post(kPlayerPlay);
  ASSERT_TRUE(e.WaitFor([&] { return e.listener.Count(kPlayerListEnded) == 1; }));
  EXPECT_EQ(e.listener.Urls(), (std::vector<std::string>{ShortTrack(0), ShortTrack(1), ShortTrack(2)}));
  EXPECT_EQ(e.listener.Count(kPlayerTrackEnded), 3);
  EXPECT_TRUE(e.listener.Errors().empty());
  EXPECT_EQ(e.core->trackListForTests()->CurrentIndex(), 0);
  EXPECT_EQ(StateEvents(e.listener.Types()).back(), kPlayerListEnded);
}

TEST(PlayerCore, NextAndPreviousWhilePlayingSwitchTracks) {
  EngineUnderTest e;
  ASSERT_TRUE(e.Start({LongTrack(), LongTrack(1), LongTrack()}));
  e.Post(kPlayerPlay);
  ASSERT_TRUE(e.WaitFor([&] { return e.listener.Urls().size() == 1; }));
  e.Post(kPlayerNext);
  ASSERT_TRUE(e.WaitFor([&] { return e.listener.Urls().size() == 2; }));
  e.Post(kPlayerPause);
  e.Post(kPlayerNext);  // stops, then builds the next track paused
  ASSERT_TRUE(e.WaitFor([&] {
    Types t = StateEvents(e.listener.Types());
    return e.listener.Count(kPlayerStopped) == 2 &&
           Types(t.end() - 3, t.end()) == Types{kPlayerStopped, kPlayerPlaying, kPlayerPaused};
  }));
  EXPECT_EQ(e.core->trackListForTests()->CurrentIndex(), 2);
  EXPECT_EQ(e.core->LivePipelines(), 1);
  // Each Previous from a paused track stops it and builds the one before
  // paused. (Two quick presses may fold into one stop when the second arrives
  // after the first's stop has run: the list still moves twice.)
  for (int press = 1; press <= 2; ++press) {
    const int stops = e.listener.Count(kPlayerStopped);
    e.Post(kPlayerPrevious);
    ASSERT_TRUE(e.WaitFor([&] {
      Types t = StateEvents(e.listener.Types());
      return e.listener.Count(kPlayerStopped) == stops + 1 &&
             Types(t.end() - 3, t.end()) == Types{kPlayerStopped, kPlayerPlaying, kPlayerPaused};
    })) << "press " << press << ": " << ::testing::PrintToString(StateEvents(e.listener.Types()));
  }
  e.Post(kPlayerPlay);  // resumes the paused pipeline
  // A paused pipeline's decoder reads ahead and may name its track before
  // the next press replaces it; the track that plays in the end is named last.
  ASSERT_TRUE(e.WaitFor([&] {
    auto urls = e.listener.Urls();
    return urls.size() >= 3 && urls.back() == LongTrack() &&
           StateEvents(e.listener.Types()).back() == kPlayerPlaying;
  })) << ::testing::PrintToString(e.listener.Urls());
  EXPECT_EQ(e.core->trackListForTests()->CurrentIndex(), 0);
  auto urls = e.listener.Urls();
  EXPECT_EQ(urls[0], LongTrack());
  EXPECT_EQ(urls[1], LongTrack(1));
  EXPECT_LT(e.Quit(), kQuitBoundSeconds);
}

// Bad input of every kind: each bad track fails with a text and the list
// goes on; the good ones around them play to their end.
TEST(PlayerCore, BadTracksFailWithATextAndTheListMovesOn) {
  const std::string good = ShortTrack(0);
  const std::vector<uint8_t> mp3 = ReadAll(good);
  std::vector<uint8_t> truncated(mp3.begin(), mp3.begin() + static_cast<long>(mp3.size() * 2 / 3));
  std::vector<uint8_t> garbage;  // junk between the frames plays on
  for (size_t i = 0; i < mp3.size(); ++i) {
    garbage.push_back(mp3[i]);
    if (i % 1500 == 700) garbage.insert(garbage.end(), {0xFF, 0xE0, 0x12, 0x00, 0xFF, 0xFF, 0x33});
  }
  std::vector<uint8_t> lyingTag = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
  lyingTag.insert(lyingTag.end(), mp3.begin(), mp3.end());
  std::vector<uint8_t> text(6000, 'x');
  const std::string deleted = WriteFile("deleted.mp3", mp3);
  const std::string unreadable = WriteFile("unreadable.mp3", mp3);
  chmod(unreadable.c_str(), 0);
  const bool root = access(unreadable.c_str(), R_OK) == 0;
  std::vector<std::string> list = {
      WriteFile("empty.mp3", {}),          WriteFile("text.mp3", text), good,
      WriteFile("truncated.mp3", truncated), WriteFile("garbage.mp3", garbage),
      WriteFile("lying_tag.mp3", lyingTag), deleted, unreadable, "/no/such/file.mp3"};
  EngineUnderTest e;
  ASSERT_TRUE(e.Start(list));
  unlink(deleted.c_str());
  e.Post(kPlayerPlay);
  ASSERT_TRUE(e.WaitFor([&] { return e.listener.Count(kPlayerListEnded) == 1; }));
  const int failures = 5 + (root ? 0 : 1);  // root reads a file without permissions
  EXPECT_EQ(static_cast<int>(e.listener.Errors().size()), failures);
  EXPECT_EQ(e.listener.Count(kPlayerTrackEnded), static_cast<int>(list.size()));
  for (const std::string& text : e.listener.Errors()) EXPECT_FALSE(text.empty());
  EXPECT_EQ(e.core->LivePipelines(), 0);
  EXPECT_LT(e.Quit(), kQuitBoundSeconds);
}

TEST(PlayerCore, AListWhereEveryTrackFailsStopsEvenWithRepeatAll) {
  std::vector<uint8_t> junk(9000, 0x55);
  {
    EngineUnderTest e;
    ASSERT_TRUE(e.Start({WriteFile("j1.mp3", junk), WriteFile("j2.mp3", junk), "/no/such.mp3"},
                        kRepeatAll));
    e.Post(kPlayerPlay);
    ASSERT_TRUE(e.WaitFor([&] { return e.listener.Count(kPlayerListEnded) == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(e.listener.Count(kPlayerTrackEnded), 3);
    EXPECT_EQ(e.listener.Count(kPlayerListEnded), 1);
    EXPECT_EQ(e.core->trackListForTests()->CurrentIndex(), 0);
  }

  // A failing list of one with repeat all: stopped, ended, list ended, no retry.
  EngineUnderTest one;
  ASSERT_TRUE(one.Start({WriteFile("j3.mp3", junk)}, kRepeatAll));
  one.Post(kPlayerPlay);
  ASSERT_TRUE(one.WaitFor([&] { return one.listener.Count(kPlayerListEnded) == 1; }));
  EXPECT_EQ(StateEvents(one.listener.Types()),
            (Types{kPlayerPlaying, kPlayerStopped, kPlayerTrackEnded, kPlayerListEnded}));
}

TEST(PlayerCore, AGoodTrackOfOneRepeatsAndStaleEndsAreDropped) {
  EngineUnderTest e;
  ASSERT_TRUE(e.Start({ShortTrack(0)}, kRepeatAll));
  e.Post(kPlayerPlay);
  ASSERT_TRUE(e.WaitFor([&] { return e.listener.Urls().size() >= 3; }));
  EXPECT_EQ(e.listener.Count(kPlayerListEnded), 0);
  e.Post(kPlayerStop);
  e.Post(kPlayerPlay);
  // An end reported by a pipeline that is gone changes nothing.
  auto* stale = new PlayerEvent(kPlayerTrackEnded);
  stale->generation = 1;
  e.core->PostEvent(stale);
  e.Post(kPlayerQueryState);
  ASSERT_TRUE(e.WaitFor([&] {
    Types t = e.listener.Types();
    return t.back() == kPlayerPlaying && StateEvents(t).size() >= 2;
  }));
  EXPECT_EQ(e.core->LivePipelines(), 1);
}

// Track information always names the track it is about: news of a pipeline
// that a quick Next has replaced is dropped, not relabelled.
TEST(PlayerCore, TrackNewsOfAReplacedPipelineIsDropped) {
  EngineUnderTest e;
  const std::vector<std::string> list = {LongTrack(), LongTrack(1), LongTrack(), LongTrack(1)};
  ASSERT_TRUE(e.Start(list, kRepeatAll));
  e.Post(kPlayerPlay);
  ASSERT_TRUE(e.WaitFor([&] { return e.listener.Urls().size() == 1; }));
  auto* stale = new TrackInfoEvent();
  stale->SetUrl("stale");
  stale->generation = 1;  // the first pipeline's, long gone after the presses below
  for (int press = 0; press < 4; ++press) {
    e.Post(kPlayerNext);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  e.core->PostEvent(stale);
  // Four presses go round the list of four to the first track again.
  ASSERT_TRUE(e.WaitFor([&] {
    auto n = e.listener.TrackNumbers();
    return n.size() >= 2 && n.back() == 1 && e.listener.Types().back() != kPlayerStopped;
  })) << ::testing::PrintToString(e.listener.TrackNumbers());
  const auto urls = e.listener.Urls();
  const auto numbers = e.listener.TrackNumbers();
  for (size_t i = 0; i < urls.size(); ++i) {
    ASSERT_GE(numbers[i], 1);
    ASSERT_LE(numbers[i], 4);
    EXPECT_EQ(urls[i], list[static_cast<size_t>(numbers[i] - 1)]) << "info " << i;
  }
}

// A large picture in the leading tag is no play time: the total time is the
// audio's, within one frame.
TEST(PlayerCore, TheTotalTimeLeavesTheTagsOut) {
  const std::string plain = MakeTrack("tagged_src.mp3", "lame --quiet -b 128", 6.0, 44100, 4);
  std::vector<uint8_t> audio = ReadAll(plain);
  // An ID3v2.3 tag holding one 186,000-byte picture, and an ID3v1 tag at the end.
  std::vector<uint8_t> picture = {0};
  for (char c : std::string("image/jpeg")) picture.push_back(static_cast<uint8_t>(c));
  picture.insert(picture.end(), {0, 3, 0});
  uint32_t noise = 7;
  while (picture.size() < 186000) {
    noise = noise * 1664525u + 1013904223u;
    picture.push_back(static_cast<uint8_t>(noise >> 24));
  }
  std::vector<uint8_t> frame = {'A', 'P', 'I', 'C'};
  for (int shift = 24; shift >= 0; shift -= 8)
    frame.push_back(static_cast<uint8_t>(picture.size() >> shift));
  frame.insert(frame.end(), {0, 0});
  frame.insert(frame.end(), picture.begin(), picture.end());
  const uint32_t tagSize = static_cast<uint32_t>(frame.size());
  std::vector<uint8_t> file = {'I', 'D', '3', 3, 0, 0};
  for (int shift = 21; shift >= 0; shift -= 7) file.push_back((tagSize >> shift) & 0x7F);
  file.insert(file.end(), frame.begin(), frame.end());
  file.insert(file.end(), audio.begin(), audio.end());
  std::vector<uint8_t> v1(128, ' ');
  std::memcpy(v1.data(), "TAG", 3);
  file.insert(file.end(), v1.begin(), v1.end());
  const std::string tagged = WriteFile("tagged.mp3", file);

  StreamDecodeResult decoded;
  ASSERT_TRUE(DecodeStream(audio.data(), audio.size(), StreamDecodeOptions{}, &decoded));
  const double frameSeconds = 1152.0 / 44100.0;
  const double trueSeconds = static_cast<double>(decoded.frames) * frameSeconds;

  EngineUnderTest e;
  ASSERT_TRUE(e.Start({tagged}));
  e.Post(kPlayerPlay);
  ASSERT_TRUE(e.WaitFor([&] { return e.listener.TotalSeconds().size() == 1; }));
  EXPECT_NEAR(e.listener.TotalSeconds()[0], trueSeconds, frameSeconds);
}

TEST(PlayerCore, HelpPrintsUsageOnceAndQuitsWithoutPlaying) {
  {
  EngineUnderTest e;
  char name[] = "saver", help[] = "--help", ui[] = "-ui", file[] = "x.mp3";
  char* argv1[] = {name, file, help, file};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(e.core->ParseCommandLine(4, argv1));
  char* argv2[] = {name, ui};
  EXPECT_FALSE(e.core->ParseCommandLine(2, argv2));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Quillmar version 2.0.8 -- Usage:"), 0u);
  EXPECT_EQ(out.find("Usage:", 40), std::string::npos);  // once
  ASSERT_TRUE(e.core->StartEngine(nullptr, &e.listener));
  e.quit->Wait();  // the queued quit ends the engine
  e.quitDone = true;
  EXPECT_EQ(e.listener.Count(kPlayerPlaying), 0);
  }
  // The saver's own switches match nothing and quit nothing.
  EngineUnderTest f;
  char name[] = "saver", s[] = "/s", p[] = "-p", c[] = "/c:1234";
  char* argv3[] = {name, s, p, c};
  EXPECT_TRUE(f.core->ParseCommandLine(4, argv3));
  ASSERT_TRUE(f.Start({}));
  f.Post(kPlayerQueryState);
  ASSERT_TRUE(f.WaitFor([&] { return f.listener.Count(kPlayerStopped) == 1; }));
  EXPECT_EQ(f.listener.closings, 0);
}

// The saver hands the engine only its own part of the command line: the
// saver's switch and window handle, help requests and a name-less "-ui" stay
// out, so that nothing there ends the engine.
TEST(PlayerCore, TheEngineParsesItsOwnPartOfTheCommandLine) {
  struct Case {
    std::vector<std::string> line;
    std::vector<std::string> kept;
  } cases[] = {
      {{"saver", "/s"}, {"saver"}},
      {{"saver", "/s", "--help"}, {"saver"}},
      {{"saver", "-S", "-help", "/HELP", "a.mp3"}, {"saver", "a.mp3"}},
      {{"saver", "/p", "1234", "b.mp3"}, {"saver", "b.mp3"}},
      {{"saver", "/c:1234"}, {"saver"}},
      {{"saver", "/s", "-shuffle", "-ui"}, {"saver", "-shuffle"}},
      {{"saver", "/s", "-ui", "panel", "-save"}, {"saver", "-ui", "panel", "-save"}},
      {{"saver", "/s", "-import", "c.mp3", "/hold"}, {"saver", "-import", "c.mp3", "/hold"}},
      {{"saver", "a.mp3", "1234"}, {"saver", "a.mp3", "1234"}},  // no switch, no handle
      {{"saver"}, {"saver"}},
  };
  for (auto& c : cases) {
    std::vector<char*> argv;
    for (std::string& a : c.line) argv.push_back(a.data());
    std::vector<std::string> kept;
    for (char* a : FilterEngineArguments(static_cast<int>(argv.size()), argv.data()))
      kept.emplace_back(a);
    EXPECT_EQ(kept, c.kept) << ::testing::PrintToString(c.line);
  }
  EXPECT_TRUE(FilterEngineArguments(0, nullptr).empty());

  // The engine given the filtered line of "saver /s --help -ui" stays up.
  EngineUnderTest e;
  char name[] = "saver", run[] = "/s", help[] = "--help", ui[] = "-ui";
  char* line[] = {name, run, help, ui};
  std::vector<char*> filtered = FilterEngineArguments(4, line);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(e.core->ParseCommandLine(static_cast<int32_t>(filtered.size()), filtered.data()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no usage text
  ASSERT_TRUE(e.Start({}));
  e.Post(kPlayerQueryState);
  ASSERT_TRUE(e.WaitFor([&] { return e.listener.Count(kPlayerStopped) == 1; }));
  EXPECT_EQ(e.listener.closings, 0);
  EXPECT_LT(e.Quit(), kQuitBoundSeconds);
}

// A pipeline whose soundcard, reader or decoder thread cannot be made fails
// its track with a text; the list goes on to the next track, which plays.
TEST(PlayerCore, AThreadThatCannotBeMadeFailsItsTrack) {
  for (int32_t skip : {0, 1, 2}) {  // the soundcard, reader, decoder thread
    EngineUnderTest e;
    ASSERT_TRUE(e.Start({ShortTrack(0), ShortTrack(1)}));
    FailEngineThreadStartAfter(skip);
    e.Post(kPlayerPlay);
    ASSERT_TRUE(e.WaitFor([&] { return e.listener.Count(kPlayerListEnded) == 1; })) << skip;
    FailEngineThreadStartAfter(-1);
    EXPECT_EQ(e.listener.Errors().size(), 1u) << skip;
    EXPECT_EQ(e.listener.Count(kPlayerTrackEnded), 2) << skip;
    EXPECT_EQ(e.listener.Urls().back(), ShortTrack(1)) << skip;
    EXPECT_EQ(e.core->LivePipelines(), 0);
    EXPECT_LT(e.Quit(), kQuitBoundSeconds);
  }
}

// A sound device that stops taking data: a few failed writes lose nothing
// and the track plays to its end; a device that keeps failing fails the
// track with a text (instead of retrying for ever) and the list goes on.
TEST(PlayerCore, FailingSoundWritesAreRetriedThenFailTheTrack) {
  {
    EngineUnderTest e;
    ASSERT_TRUE(e.Start({ShortTrack(0)}));
    FailSoundWrites(10, 5);
    e.Post(kPlayerPlay);
    ASSERT_TRUE(e.WaitFor([&] { return e.listener.Count(kPlayerListEnded) == 1; }));
    FailSoundWrites(-1, 0);
    EXPECT_TRUE(e.listener.Errors().empty());
    EXPECT_EQ(e.listener.Count(kPlayerTrackEnded), 1);
    EXPECT_LT(e.Quit(), kQuitBoundSeconds);
  }
  EngineUnderTest e;
  ASSERT_TRUE(e.Start({ShortTrack(0), ShortTrack(1)}));
  FailSoundWrites(10, -1);
  e.Post(kPlayerPlay);
  ASSERT_TRUE(e.WaitFor([&] { return !e.listener.Errors().empty(); }));
  FailSoundWrites(-1, 0);
  ASSERT_TRUE(e.WaitFor([&] { return e.listener.Count(kPlayerListEnded) == 1; }));
  EXPECT_EQ(e.listener.Errors(), std::vector<std::string>{"Cannot write to the sound device."});
  EXPECT_EQ(e.listener.Urls().back(), ShortTrack(1));
  EXPECT_EQ(e.listener.Count(kPlayerTrackEnded), 2);
  EXPECT_EQ(e.core->LivePipelines(), 0);
  EXPECT_LT(e.Quit(), kQuitBoundSeconds);
}

}  // namespace
