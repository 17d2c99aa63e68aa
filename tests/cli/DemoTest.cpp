// scripts/demo's run of the built programs, without the POD's pace: what it
// shows a newcomer is the production job, four PODs each numbering and
// logging its board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

namespace {

using testing::HasSubstr;

// Runs scripts/demo-steps with bash against the built CLI and sample program, inside a temporary
// folder.
TEST(DemoTest, ShowsFourPodsEachWithItsNumberAndTheirLogLines) {
  QTemporaryDir work;
  ASSERT_TRUE(work.isValid());
  QProcess demo;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Zero timing drops the emulator's pacing, so the whole demo finishes within the sixty-second
  // wait.
  environment.insert("BRONTAFLEX_EMULATOR_TIMING", "0");
  demo.setProcessEnvironment(environment);
  demo.start("bash", {BFX_SOURCE_DIR "/scripts/demo-steps", BFX_CLI_PATH, BFX_SAMPLE_PATH,
                      work.filePath("demo")});
  ASSERT_TRUE(demo.waitForFinished(60000));
  const std::string out = demo.readAllStandardOutput().toStdString();
  ASSERT_EQ(demo.exitCode(), 0) << out << demo.readAllStandardError().toStdString();

  EXPECT_THAT(out, HasSubstr("\nFlash Write Completed - "));
  // POD n is BFX0000n and gets number 1000 + n. For example, pod 3 must show "BFX00003  1003" in
  // the table and "serialNumber":1003 in its log line.
  for (int pod = 1; pod <= 4; ++pod) {
    SCOPED_TRACE(pod);
    const std::string serial = "BFX0000" + std::to_string(pod);
    const std::string number = std::to_string(1000 + pod);
    EXPECT_THAT(out,
                HasSubstr("\n" + serial + "  " + number + "    0 Done   Flash Write Completed"));
    EXPECT_THAT(out, HasSubstr("\"pod\":\"" + serial + "\""));
    EXPECT_THAT(out, HasSubstr("\"serialNumber\":" + number + ","));
  }
  EXPECT_THAT(out, HasSubstr("--log station.log\n"));
  EXPECT_THAT(out, HasSubstr("$ cat station.log\n{\"time\":"));
  // After numbers 1001 to 1004 are given out, the counter file holds 1005.
  EXPECT_THAT(out, HasSubstr("$ cat board-numbers\n1005\n"));
}

}  // namespace
