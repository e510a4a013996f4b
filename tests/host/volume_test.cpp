/*
 * Reads a disc's volume label from a label file in its root folder, first through the native
 * process and then through the headless one. Temporary folders stand for the disc, and the results
 * tell a root without a label from a root that cannot be read.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/headless/headless.h"
#include "host/native_process.h"
#include "host/process.h"
#include "support/test_support.h"

namespace {

TEST(VolumeLabel, ReadFromTheLabelFileOfTheRoot) {
    testsupport::TempDir disc;
    host::NativeProcess native;
    host::VolumeLabel v = native.volumeLabel(disc.path());
    EXPECT_EQ(v.status, host::VolumeLabelStatus::NoLabel);

    disc.write("volume.lbl", "ZORCD_4  \r\nsecond line\n");
    // The label is the first line without its trailing spaces and carriage return.
    v = native.volumeLabel(disc.path());
    EXPECT_EQ(v.status, host::VolumeLabelStatus::Found);
    EXPECT_EQ(v.label, "ZORCD_4");

    disc.write("volume.lbl", std::string(100, 'L'));
    EXPECT_EQ(native.volumeLabel(disc.path()).label.size(), host::kVolumeLabelMax);

    // A root that does not exist is an error with its errno, unlike the existing but empty folder
    // above, which gives NoLabel.
    v = native.volumeLabel(disc.path() + "/missing");
    EXPECT_EQ(v.status, host::VolumeLabelStatus::Unreadable);
    EXPECT_EQ(v.error, ENOENT);
    EXPECT_FALSE(v.errorText.empty());
    v = native.volumeLabel(disc.path() + "/volume.lbl");
    EXPECT_EQ(v.status, host::VolumeLabelStatus::Unreadable);
}

TEST(VolumeLabel, HeadlessAnswersForARootOrReadsTheFile) {
    testsupport::TempDir disc;
    // The upper-case name is found as well as the lower-case one.
    disc.write("VOLUME.LBL", "ZORCD_1");
    auto& dev = host::headless::install();
    EXPECT_EQ(host::process().volumeLabel(disc.path()).label, "ZORCD_1");
    host::VolumeLabel told;
    told.status = host::VolumeLabelStatus::Found;
    told.label = "ZORCD_9";
    // A label set for a root wins over the file that is still there.
    dev.process.setVolumeLabel(disc.path(), told);
    EXPECT_EQ(host::process().volumeLabel(disc.path()).label, "ZORCD_9");
    host::headless::uninstall();
}

}  // namespace
