// What the operations refuse before they touch the POD, the four ways a
// connection ends, and the CSM keys as typed. A fake driver stands in for the
// POD; it is never loaded unless a test says so, so an operation that passes
// every check ends at "Fail to load FTD2XX.DLL".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ops/ProgrammerOperations.h"
#include "tests/ops/Programs.h"
#include "tests/ops/RecordingUi.h"
#include "tests/support/FakePortDriver.h"

namespace {

// The message an operation ends with after passing every check. The fixture's fake driver is never
// loaded, so reaching it proves nothing was refused earlier.
constexpr char kDriverMissing[] = "Fail to load FTD2XX.DLL";

// ProgrammerOperations owns the fake driver. fake_ is a borrowed pointer into it, valid only while
// that ops_ lives, so every test that replaces ops_ also re-points fake_. The members are
// destroyed in reverse order, so ops_ goes before the UI and clock it holds references to.
class OperationChecksTest : public testing::Test {
 protected:
  OperationChecksTest() {
    auto driver = std::make_unique<FakePortDriver>(clock_);
    fake_ = driver.get();
    ops_ = std::make_unique<ProgrammerOperations>(std::move(driver), clock_, ui_);
  }

  FakeClock clock_;
  FakePortDriver* fake_;
  RecordingUi ui_;
  std::unique_ptr<ProgrammerOperations> ops_;
  ScratchDir dir_;
};

using Operation = OperationResult (ProgrammerOperations::*)(const OperationRequest&);

// The request is built from the scratch directory only when its case runs, so each case writes its
// own file.
struct CheckCase {
  const char* what;
  Operation operation;
  std::function<OperationRequest(const ScratchDir&)> request;
  OperationOutcome outcome;
  const char* message;
};

// The path gets two leading spaces and one trailing space. Every file case therefore also checks
// that operations trim the path. The device defaults to F2808.
OperationRequest FileRequest(const ScratchDir& dir, const CoffWriter& program,
                             McuType mcuType = kF2808) {
  OperationRequest request;
  request.filePath = "  " + dir.Write("program.out", program.Build()) + " ";
  request.mcuType = mcuType;
  return request;
}

// Takes the path as given, with no padding, and leaves the device at the request's default.
OperationRequest PathRequest(const std::string& path) {
  OperationRequest request;
  request.filePath = path;
  return request;
}

// The boot ROM's reset vector and the rest of its table, as some of TI's
// linker files emit them beside a program.
CoffWriter WithBootVectors(CoffWriter program) {
  // Two words at 0x3FFFC0 under the name .reset. The cases below show these are left out with a
  // warning, or refused only when nothing else remains.
  program.Add(".reset", 0x3FFFC0, {0x0000, 0x003F});
  return program;
}

// Sets all eight key texts to "0000" and turns CSM on. Target Write and POD Write refuse this as a
// wrong password, while POD Verify ignores the keys.
OperationRequest WithZeroKeys(OperationRequest request) {
  request.useCsm = true;
  request.keyTexts.fill("0000");
  return request;
}

// Every case must end with exactly its message, and must not open a port, write a byte, or show
// the busy state.
TEST_F(OperationChecksTest, RefusalsAndLimitsEndWithTheirMessageWithoutTouchingThePod) {
  const auto target = &ProgrammerOperations::TargetWrite;
  const auto podWrite = &ProgrammerOperations::PodWrite;
  const auto podVerify = &ProgrammerOperations::PodVerify;
  const auto none = [](const ScratchDir&) { return OperationRequest{}; };
  const auto flash = [](const ScratchDir& d) { return FileRequest(d, FlashProgram()); };
  const auto ram = [](const ScratchDir& d) { return FileRequest(d, RamProgram()); };
  // Returns a request factory that captures n, so one lambda serves both the 70 and the 71 section
  // cases.
  const auto sections = [](uint32_t n) {
    return [n](const ScratchDir& d) { return FileRequest(d, ManySections(n)); };
  };
  // Words are two bytes each. 262,144 words is 524,288 bytes and is accepted, while one word more,
  // 524,290 bytes, is refused as too large for the serial flash.
  const auto words = [](uint32_t n) {
    return [n](const ScratchDir& d) { return FileRequest(d, FlashWords(n), kF2809); };
  };
  const CheckCase cases[] = {
      {"no file for Target Write", target, none, OperationOutcome::NoFileGiven,
       "Please, specify COFF file to write target"},
      {"no file for POD Write", podWrite, none, OperationOutcome::NoFileGiven,
       "Please, specify COFF file to write serial flash in Brontaflex POD"},
      {"no file for POD Verify", podVerify, none, OperationOutcome::NoFileGiven,
       "Please, specify COFF file to verify serial flash in Brontaflex POD"},
      {"missing file", target,
       [](const ScratchDir& d) { return PathRequest((d.path() / "gone.out").string()); },
       OperationOutcome::FileNotFound, "The specified COFF file isn't exist"},
      {"not a COFF file", podWrite,
       [](const ScratchDir& d) {
         // Two bytes of text, far too short to be a COFF file.
         return PathRequest(d.Write("t.out", {'h', 'i'}));
       },
       OperationOutcome::FileNotLoaded, "The specified file is not COFF format"},
      {"no sections, Target Write", target,
       [](const ScratchDir& d) { return FileRequest(d, CoffWriter()); },
       OperationOutcome::NoSectionData, "The selected COFF file don't have valid section data"},
      {"no sections, POD Verify", podVerify,
       [](const ScratchDir& d) { return FileRequest(d, CoffWriter()); },
       OperationOutcome::NoSectionData, "The selected COFF file don't have valid section data"},
      {"71 flash sections", podWrite, sections(71), OperationOutcome::TooManySections,
       "The supported section count is to 70"},
      {"70 flash sections", podWrite, sections(70), OperationOutcome::DriverNotLoaded,
       kDriverMissing},
      {"524,290 bytes", podVerify, words(262'145), OperationOutcome::DataTooLarge,
       "The data size is bigger than serial flash size in Brontaflex POD"},
      {"524,288 bytes", podVerify, words(262'144), OperationOutcome::DriverNotLoaded,
       kDriverMissing},
      {"RAM only, POD Write", podWrite, ram, OperationOutcome::NoFlashSection,
       "There is no valid section for flash region"},
      {"RAM only, POD Verify", podVerify, ram, OperationOutcome::NoFlashSection,
       "There is no valid section for flash region"},
      {"RAM only, Target Write", target, ram, OperationOutcome::DriverNotLoaded, kDriverMissing},
      {"keys all 0000, Target Write", target,
       [&](const ScratchDir& d) { return WithZeroKeys(flash(d)); },
       OperationOutcome::BadCsmPassword, "CSM Password input is wrong"},
      {"keys all 0000, POD Write", podWrite,
       [&](const ScratchDir& d) { return WithZeroKeys(flash(d)); },
       OperationOutcome::BadCsmPassword, "CSM Password input is wrong"},
      {"flash the F2801 does not have, Target Write", target,
       [](const ScratchDir& d) { return FileRequest(d, FlashProgram(), kF2801); },
       OperationOutcome::OutsideDevice,
       "Section .text at 0x3E8000 lies outside the memory of the F2801"},
      {"RAM the F2802 does not have, Target Write in RAM mode", target,
       [](const ScratchDir& d) { return FileRequest(d, RamProgram(), kF2802); },
       OperationOutcome::OutsideDevice,
       "Section .data at 0x009000 lies outside the memory of the F2802"},
      {"RAM beyond every block, Target Write in RAM mode", target,
       [](const ScratchDir& d) {
         // Only .ebss is named in the message. .text at 0x8000 fits the F2808's RAM, while a
         // section at 0x00C000 lies in no block.
         return FileRequest(d, CoffWriter().Add(".text", 0x8000, {1}).Add(".ebss", 0x00C000, {0}));
       },
       OperationOutcome::OutsideDevice,
       "Section .ebss at 0x00C000 lies outside the memory of the F2808"},
      // A flash write leaves out what lies outside the flash: only the warning
      // names it (below).
      {"RAM beyond every block, POD Write", podWrite,
       [](const ScratchDir& d) {
         // The same .ebss as in the RAM case above. In a POD Write it is left out instead of
         // refused, so the operation goes on to the driver.
         return FileRequest(d,
                            CoffWriter().Add(".text", 0x3E8000, {1}).Add(".ebss", 0x00C000, {0}));
       },
       OperationOutcome::DriverNotLoaded, kDriverMissing},
      {"a flash program for a larger device, with the boot ROM's vectors", target,
       [](const ScratchDir& d) { return FileRequest(d, WithBootVectors(FlashProgram()), kF2801); },
       OperationOutcome::OutsideDevice,
       "Section .text at 0x3E8000 lies outside the memory of the F2801"},
      {"the boot ROM's vectors beside a flash program, Target Write", target,
       [](const ScratchDir& d) { return FileRequest(d, WithBootVectors(FlashProgram())); },
       OperationOutcome::DriverNotLoaded, kDriverMissing},
      {"the boot ROM's vectors beside a flash program, POD Write", podWrite,
       [](const ScratchDir& d) { return FileRequest(d, WithBootVectors(FlashProgram())); },
       OperationOutcome::DriverNotLoaded, kDriverMissing},
      {"the boot ROM's vectors beside a download into RAM", target,
       [](const ScratchDir& d) { return FileRequest(d, WithBootVectors(RamProgram())); },
       OperationOutcome::DriverNotLoaded, kDriverMissing},
      {"the boot ROM's vectors alone", target,
       [](const ScratchDir& d) { return FileRequest(d, WithBootVectors(CoffWriter())); },
       OperationOutcome::NoSectionData, "The selected COFF file don't have valid section data"},
      {"PIE vectors in a download into RAM", target,
       [](const ScratchDir& d) {
         // 256 words from 0x000D00 cover 0x000D00 to 0x000DFF and are accepted.
         return FileRequest(d, CoffWriter().Add("pievect", 0x000D00, std::vector<uint16_t>(256)));
       },
       OperationOutcome::DriverNotLoaded, kDriverMissing},
      {"past the PIE vectors", target,
       [](const ScratchDir& d) {
         // The same 256 words one word later cover 0x000D01 to 0x000E00 and are refused.
         return FileRequest(d, CoffWriter().Add("pievect", 0x000D01, std::vector<uint16_t>(256)));
       },
       OperationOutcome::OutsideDevice,
       "Section pievect at 0x000D01 lies outside the memory of the F2808"},
      {"flash running past its end, POD Write", podWrite,
       [](const ScratchDir& d) {
         // Three words from 0x3F7FFE reach 0x3F8000. That produces the "runs past the end" message
         // rather than "lies outside".
         return FileRequest(d, CoffWriter().Add(".text", 0x3F7FFE, {1, 2, 3}));
       },
       OperationOutcome::OutsideDevice,
       "Section .text at 0x3F7FFE runs past the end of the F2808's flash"},
      {"OTP and RAM next to the flash are left out, not refused", podWrite,
       [](const ScratchDir& d) {
         // The otp section at 0x3D7800 is dropped from the flash write, as the warnings test
         // shows, instead of failing the operation.
         return FileRequest(d, CoffWriter().Add(".text", 0x3E8000, {1}).Add("otp", 0x3D7800, {2}));
       },
       OperationOutcome::DriverNotLoaded, kDriverMissing},
      {"POD Verify ignores the keys", podVerify,
       [&](const ScratchDir& d) { return WithZeroKeys(flash(d)); },
       OperationOutcome::DriverNotLoaded, kDriverMissing},
  };
  // Each case gets a fresh driver and operations object, so no open port or loaded image carries
  // over. fake_ is re-pointed before the old ops_ and its driver are destroyed.
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.events.clear();
    auto driver = std::make_unique<FakePortDriver>(clock_);
    fake_ = driver.get();
    ops_ = std::make_unique<ProgrammerOperations>(std::move(driver), clock_, ui_);

    // Calls the case's member function through the pointer to member.
    const OperationResult result = (ops_.get()->*c.operation)(c.request(dir_));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.message, c.message);
    // Exactly one error event, carrying the same text as the result's message.
    EXPECT_EQ(ui_.Only("error "), std::vector<std::string>{std::string("error ") + c.message});
    EXPECT_EQ(ui_.LastMessage(), c.message);
    EXPECT_TRUE(ui_.Only("busy").empty());
    // No write and no open port: every refusal happens before the POD is touched.
    EXPECT_TRUE(fake_->writes.empty());
    EXPECT_EQ(fake_->openPorts(), 0u);
  }
}

// What a write sends that the target may not like, and what it leaves out, is
// said before the POD is touched.
TEST_F(OperationChecksTest, WarningsNameTheSectionsLeftOutAndThoseInTheBootRomStack) {
  const auto target = &ProgrammerOperations::TargetWrite;
  const auto podWrite = &ProgrammerOperations::PodWrite;
  // In the boot ROM's stack row, 36 words of .econst from 0x000400 end at 0x000423. 0x20 words of
  // .ebss from 0x000470 end at 0x00048F. Both overlap 0x000400-0x00047F. m1 at 0x000480 starts
  // just past that range and draws no warning.
  const struct {
    const char* what;
    Operation operation;
    CoffWriter program;
    std::vector<std::string> warnings;
  } cases[] = {
      {"the boot ROM's vectors, Target Write",
       target,
       CoffWriter().Add(".text", 0x3E8000, {1}).Add(".reset", 0x3FFFC0, {0, 0x3F}),
       {"warning Not written in flash mode: .reset (the boot ROM's vectors)"}},
      {"the boot ROM's vectors, Target Write into RAM",
       target,
       WithBootVectors(RamProgram()),
       {"warning Not written into RAM: .reset (the boot ROM's vectors)"}},
      {"the boot ROM's vectors and RAM, POD Write",
       podWrite,
       CoffWriter()
           .Add(".text", 0x3E8000, {1})
           .Add("ramfuncs", 0x8000, {2})
           .Add("otp", 0x3D7800, {3})
           .Add(".reset", 0x3FFFC0, {0, 0x3F}),
       {"warning Not written in flash mode: ramfuncs (RAM), otp (OTP), .reset (the boot ROM's "
        "vectors)"}},
      // The shared FlashAPIInterface2801V3_02.out puts its .econst there.
      {"the boot ROM's stack, Target Write into RAM",
       target,
       CoffWriter()
           .Add(".text", 0x8000, {1})
           .Add(".econst", 0x000400, std::vector<uint16_t>(36))
           .Add(".ebss", 0x000470, std::vector<uint16_t>(0x20))
           .Add("m1", 0x000480, {4}),
       {"warning Section .econst at 0x000400-0x000423 overlaps 0x000400-0x00047F, the boot ROM's "
        "stack while it loads the program into RAM (BOOT_RSVD in TI's linker files): the "
        "download may overwrite the loader that receives it",
        "warning Section .ebss at 0x000470-0x00048F overlaps 0x000400-0x00047F, the boot ROM's "
        "stack while it loads the program into RAM (BOOT_RSVD in TI's linker files): the "
        "download may overwrite the loader that receives it"}},
      // A flash write does not go through the boot loader's RAM download.
      {"M1 in a flash program",
       target,
       CoffWriter().Add(".text", 0x3E8000, {1}).Add(".ebss", 0x000400, {0}),
       {"warning Not written in flash mode: .ebss (RAM)"}},
  };
  // The driver is never loaded, so every case ends at DriverNotLoaded. By then the warnings have
  // already been shown, which proves they come before the POD is touched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.events.clear();
    ops_ = std::make_unique<ProgrammerOperations>(std::make_unique<FakePortDriver>(clock_), clock_,
                                                  ui_);
    const OperationResult result = (ops_.get()->*c.operation)(FileRequest(dir_, c.program));
    EXPECT_EQ(result.outcome, OperationOutcome::DriverNotLoaded);
    // The warnings are compared as a list, so both their order and their count matter.
    EXPECT_EQ(ui_.Only("warning "), c.warnings);
    // The result keeps them too, without the channel's prefix.
    ASSERT_EQ(result.warnings.size(), c.warnings.size());
    for (size_t i = 0; i < c.warnings.size(); ++i) {
      EXPECT_EQ("warning " + result.warnings[i], c.warnings[i]);
    }
  }
}

// The vendor library sees the POD but may not open it (no access to its USB
// device) and Linux's own driver, the fallback, has no port for it: what the
// library saw is shown, never "no FTDI device".
TEST_F(OperationChecksTest, APodSeenByTheBackendPassedOverIsShownInsteadOfNothing) {
  // What the vendor-library probe reports having seen: one POD on port #0.
  PortDetails pod;
  pod.port = "#0";
  pod.description = "Brontaflex POD";
  const struct {
    const char* what;
    std::vector<PortDetails> seenByTheOther;
    std::vector<std::string> shown;
  } cases[] = {
      {"seen by the other", {pod}, {"passed-over d2xx"}},
      {"seen by none", {}, {"seen nothing", "passed-over d2xx"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto driver = std::make_unique<FakePortDriver>(clock_);
    // The fake backend, the one that does load, sees no devices, so TargetReset ends at
    // PodNotFound.
    driver->devices.clear();
    ops_ = std::make_unique<ProgrammerOperations>(std::move(driver), clock_, ui_);
    // Two probes: d2xx did not load, gives its reason, and lists what it saw, while fake loaded.
    // The shown list starts with "seen nothing" only when the passed-over backend also saw
    // nothing.
    ops_->SetDriverProbes({{"d2xx", false, "it sees the POD but cannot open it", c.seenByTheOther},
                           {"fake", true, "the kernel's own FTDI driver", {}}});
    ops_->LoadDriver();
    const OperationResult result = ops_->TargetReset();
    EXPECT_EQ(result.outcome, OperationOutcome::PodNotFound);
    EXPECT_EQ(SeenIn(result), c.shown);
  }
}

// Each case starts from a fresh driver. The events are cleared after LoadDriver, so the one event
// counted is the one TargetReset produced.
TEST_F(OperationChecksTest, EachConnectionFailureHasItsMessageAndLeavesNoPortOpen) {
  const struct {
    const char* what;
    std::function<void(FakePortDriver&)> setUp;
    OperationOutcome outcome;
    const char* message;
  } cases[] = {
      {"no driver", [](FakePortDriver& d) { d.loads = false; }, OperationOutcome::DriverNotLoaded,
       kDriverMissing},
      {"no POD",
       [](FakePortDriver& d) {
         // Neither name is exactly the POD's own name. A name that only begins with it, as the
         // first one does, is not taken as the POD.
         d.devices = {"Brontaflex POD2", "USB Serial"};
       },
       OperationOutcome::PodNotFound, "No Connection to Brontaflex POD"},
      {"port fails", [](FakePortDriver& d) { d.failures["Configure"] = kPortIoError; },
       OperationOutcome::PortFailed, "Fail to open communication port"},
      {"POD silent", [](FakePortDriver&) {}, OperationOutcome::PodNoAnswer,
       "Fail to initialize Brontaflex POD"},
      {"POD answers", [](FakePortDriver& d) { d.AnswerEveryWrite("!"); }, OperationOutcome::Done,
       "Target board's reset is successful"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.events.clear();
    auto driver = std::make_unique<FakePortDriver>(clock_);
    c.setUp(*driver);
    fake_ = driver.get();
    ops_ = std::make_unique<ProgrammerOperations>(std::move(driver), clock_, ui_);
    ops_->LoadDriver();
    ui_.events.clear();

    EXPECT_EQ(ops_->TargetReset().outcome, c.outcome);
    EXPECT_EQ(ui_.events.size(), 1u);
    EXPECT_EQ(ui_.LastMessage(), c.message);
    // Whatever the outcome, including success, the port is closed again once TargetReset returns.
    EXPECT_EQ(fake_->openPorts(), 0u);
    EXPECT_FALSE(ops_->link().isOpen());
  }
}

TEST_F(OperationChecksTest, ALatencyTimerThatStaysUpIsAWarningThatSaysWhatItCosts) {
  fake_->AnswerEveryWrite("!");
  // The fake takes no latency setting, so the timer stays up and the one warning must name its
  // cost.
  fake_->latencyIgnored = true;
  ops_->LoadDriver();
  ui_.events.clear();
  EXPECT_EQ(ops_->TargetReset().outcome, OperationOutcome::Done);
  const std::vector<std::string> warnings = ui_.Only("warning ");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings.front().find("is 16 ms, not 1 ms, so every reply waits that long: a write "
                                  "of a whole F2809 takes about 49 s more"),
            std::string::npos)
      << warnings.front();
}

// The idle hook records the clock each time the operation hands control back. The whole run must
// take over 250 ms, but no gap between two hand-backs may reach 250 ms.
TEST_F(OperationChecksTest, EveryOperationOnASilentPodLetsTheCallerAnswerWithinAQuarterSecond) {
  using Run = std::function<OperationResult(ProgrammerOperations&, const OperationRequest&)>;
  const struct {
    const char* what;
    Run run;
    OperationOutcome outcome;
  } operations[] = {
      {"Target Write", &ProgrammerOperations::TargetWrite, OperationOutcome::SciBootFailed},
      {"Target Reset",
       [](ProgrammerOperations& o, const OperationRequest&) { return o.TargetReset(); },
       OperationOutcome::ResetFailed},
      {"POD Write", &ProgrammerOperations::PodWrite, OperationOutcome::PodWriteFailed},
      {"POD Verify", &ProgrammerOperations::PodVerify, OperationOutcome::PodVerifyReadFailed},
      {"POD Info", [](ProgrammerOperations& o, const OperationRequest&) { return o.PodInfo(); },
       OperationOutcome::PodInfoFailed},
  };
  const OperationRequest request = FileRequest(dir_, FlashProgram());
  // With the ping answered, every later command meets silence, so each operation ends at its own
  // failure. Without it, every operation ends at PodNoAnswer.
  for (const bool answersThePing : {true, false}) {
    for (const auto& operation : operations) {
      SCOPED_TRACE(std::string(operation.what) + (answersThePing ? "" : ", no ping answered"));
      auto driver = std::make_unique<FakePortDriver>(clock_);
      if (answersThePing) {
        // Only the first write gets a reply.
        driver->onWrite = [fake = driver.get()](std::string_view) {
          fake->QueueReply("!");
          fake->onWrite = nullptr;  // and silence from then on
        };
      }
      ops_ = std::make_unique<ProgrammerOperations>(std::move(driver), clock_, ui_);
      ops_->LoadDriver();
      // The first entry is the start time. The end time is pushed after the run, so the first and
      // last gaps are measured too.
      std::vector<uint32_t> turns{clock_.NowMs()};
      ops_->SetIdleHook([&] { turns.push_back(clock_.NowMs()); });

      EXPECT_EQ(operation.run(*ops_, request).outcome,
                answersThePing ? operation.outcome : OperationOutcome::PodNoAnswer);
      turns.push_back(clock_.NowMs());
      ops_->SetIdleHook(nullptr);
      EXPECT_GT(turns.back() - turns.front(), 250u) << "the POD was waited for";
      uint32_t longest = 0;
      for (size_t i = 1; i < turns.size(); ++i) {
        longest = std::max(longest, turns[i] - turns[i - 1]);
      }
      EXPECT_LT(longest, 250u);
    }
  }
}

// Finding the POD reports one status event and opens no port. With no devices, the same call fails
// with the connection error.
TEST_F(OperationChecksTest, StartReportsDriverAndPodSearchWithoutOpening) {
  EXPECT_TRUE(ops_->LoadDriver());
  EXPECT_TRUE(ops_->FindPod());
  EXPECT_EQ(ui_.events,
            std::vector<std::string>{"status Connection to Brontaflex POD is successful"});
  EXPECT_EQ(fake_->openPorts(), 0u);

  auto driver = std::make_unique<FakePortDriver>(clock_);
  driver->devices.clear();
  ops_ = std::make_unique<ProgrammerOperations>(std::move(driver), clock_, ui_);
  ops_->LoadDriver();
  EXPECT_FALSE(ops_->FindPod());
  EXPECT_EQ(ui_.events.back(), "error No Connection to Brontaflex POD");
}

TEST_F(OperationChecksTest, CsmKeysFromTheirTexts) {
  // Each text maps to the key in the same slot. " 1a " is trimmed to 0x001A and "0x12" gives
  // 0x0012. Empty or blank texts give 0xFFFF. "12345" keeps its last four digits, giving 0x2345.
  CsmKeyTexts texts{" 1a ", "g1", "0x12", "", "ffff", "7", "12345", "  "};
  EXPECT_TRUE(ops_->ReadCsmKeys(texts));
  EXPECT_EQ(ops_->csmKeys(),
            (CsmKeys{0x001A, 0x0000, 0x0012, 0xFFFF, 0xFFFF, 0x0007, 0x2345, 0xFFFF}));

  texts.fill("");
  EXPECT_TRUE(ops_->ReadCsmKeys(texts));
  // All texts empty gives the erased keys, and this is accepted.
  EXPECT_EQ(ops_->csmKeys(), kErasedCsmKeys);

  texts.fill("0000");
  // All "0000" is refused. Changing only the last key to "1" is enough to make it accepted.
  EXPECT_FALSE(ops_->ReadCsmKeys(texts));
  texts[7] = "1";
  EXPECT_TRUE(ops_->ReadCsmKeys(texts));
}

TEST_F(OperationChecksTest, LoadKeepsTheImageWhenTheFileIsMissingAndEmptiesItWhenUnreadable) {
  const std::string good = dir_.Write("motor_ctl.out", FlashProgram().Build());
  // The path's spaces and tab are trimmed. A successful load adds one "recent" event before its
  // status.
  EXPECT_EQ(ops_->Load("  " + good + "\t", kF2809).outcome, OperationOutcome::Done);
  EXPECT_TRUE(ops_->imageLoaded());
  // The file stem "motor_ctl" is cut to eight characters, giving "motor_ct". The shorter stem
  // "notes" below is kept whole.
  EXPECT_EQ(ops_->programName(), "motor_ct");
  EXPECT_EQ(ops_->mcuType(), kF2809);
  EXPECT_EQ(ui_.events,
            (std::vector<std::string>{"recent " + good, "status Reading COFF file is successful"}));

  // A missing file leaves the previous image, name and section count as they were.
  EXPECT_EQ(ops_->LoadProgramFile((dir_.path() / "other.out").string(), true, kF2808),
            OperationOutcome::FileNotFound);
  EXPECT_TRUE(ops_->imageLoaded());
  EXPECT_EQ(ops_->programName(), "motor_ct");
  EXPECT_EQ(ops_->image().sectionCount(), 4);

  const std::string bad = dir_.Write("notes.out", {'n', 'o', 't', 'e', 's'});
  // A file that exists but is not COFF empties the image and takes its name. No further "recent"
  // event is added.
  EXPECT_EQ(ops_->LoadProgramFile(bad, false, kF2808), OperationOutcome::FileNotLoaded);
  EXPECT_FALSE(ops_->imageLoaded());
  EXPECT_EQ(ops_->programName(), "notes");
  EXPECT_EQ(ops_->image().sectionCount(), 0);
  EXPECT_EQ(ui_.events.back(), "error The specified file is not COFF format");
  EXPECT_EQ(ui_.Only("recent").size(), 1u);

  // A path of only whitespace counts as no file given.
  EXPECT_EQ(ops_->Load(" \t", kF2808).outcome, OperationOutcome::NoFileGiven);
  EXPECT_EQ(ui_.events.back(), "error Please, specify COFF file to read");
}

}  // namespace
