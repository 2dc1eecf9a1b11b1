// SPDX-License-Identifier: GPL-3.0-or-later
// export --ansible: group names Ansible takes, texts that stay texts, and
// an inventory that Ansible itself reads back with the right groups and
// variables.
#include "cli/formats/ansible_inventory.h"
#include "cli_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(AnsibleInventory, GroupNamesAreOnesAnsibleTakesAndStayApart) {
  // One vector goes through all the calls, since a name is kept apart from those given out before
  // it; a fresh one per case would let "lab-2" come out as lab_2 again.
  std::vector<std::string> taken;
  // The order matters: "Lab 2", "lab-2" and "Lab_2" all reduce to lab_2, so the second and third
  // get _2 and _3. The two bytes of "ü" and the three dashes each become a single underscore, a
  // leading digit or an empty name gets net_ in front, and Ansible's own groups all and ungrouped
  // are stepped around with _network.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Lab 2", "lab_2"},         {"lab-2", "lab_2_2"},           {"Büro", "b_ro"},
      {"2nd floor", "net_2nd_floor"}, {"all", "all_network"},      {"ungrouped", "ungrouped_network"},
      {"---", "_"},               {"", "net_"},                   {"Lab_2", "lab_2_3"},
  };
  for (const auto& [network, group] : cases) EXPECT_EQ(AnsibleGroupName(network, taken), group) << network;
}

TEST(AnsibleInventory, EveryTextIsAQuotedScalar) {
  EXPECT_EQ(YamlQuoted("far-pc"), "\"far-pc\"");
  EXPECT_EQ(YamlQuoted("a \"b\" \\c: d # e"), "\"a \\\"b\\\" \\\\c: d # e\"");
  EXPECT_EQ(YamlQuoted("line\nbreak\x7f"), "\"line\\x0abreak\\x7f\"");
  // U+0085 counts as a line break in YAML 1.1, so it is escaped, while the printable "ü" stays as
  // its UTF-8 bytes.
  EXPECT_EQ(YamlQuoted("B\xC3\xBCro \xC2\x85"), "\"B\xC3\xBCro \\u0085\"");
}

// The list (address literals, so nothing is looked up) and networks.ini in
// folders of the test's own.
class AnsibleExportTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Set before any export runs, so that networks.ini is looked for in the test's folder and not
    // in the user's configuration.
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    QDir().mkpath(dir_.filePath("config/kelvano"));
    list_ = dir_.filePath("MAC.ini").toStdString();
    // The entries cover three spellings of a MAC address, one text that is no MAC address, and a
    // host listed twice with different addresses.
    WriteEntries({{"198.51.100.7", {"far", "00-11-22-33-44-55", "NA (Aus)"}, CheckedMark::Unset},
                  {"198.51.100.8", {"far too", "00:11:22:AA:BB:CC", " "}, CheckedMark::Unset},
                  {"198.18.4.2", {"lab", "0011.2233.4466", " "}, CheckedMark::Unset},
                  {"192.0.2.10", {"here", "no MAC", " "}, CheckedMark::Unset},
                  {"198.51.100.7", {"the same again", "00-11-22-33-44-99", " "}, CheckedMark::Unset}},
                 QString::fromStdString(list_));
  }
  // The environment belongs to the whole process; left set, it would point later tests at a folder
  // that goes with the fixture.
  void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }
  void WriteNetworks(const QByteArray& text) {
    QFile file(dir_.filePath("config/kelvano/networks.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QTemporaryDir dir_;
  std::string list_;
};

TEST_F(AnsibleExportTest, AnsibleReadsTheGroupsAndVariablesBack) {
  const QString ansibleInventory = QStandardPaths::findExecutable("ansible-inventory");
  if (ansibleInventory.isEmpty()) GTEST_SKIP() << "ansible-inventory (ansible-core) is not installed";
  WriteNetworks("[Far Site]\nnetwork = 198.51.100.0/24\nrelay = admin@far-gw\n"
                "[lab]\nnetwork = 198.18.0.0/15\n");
  const CliRun run = Cli({"export", "--ansible", "--file", list_});
  // The repeated host makes the exit status a partial failure, yet the inventory is still written
  // to standard output and used below.
  EXPECT_EQ(run.exitStatus, kExitSomeFailed);
  EXPECT_EQ(run.err, "kelvano-cli: 198.51.100.7 is in the list more than once; the inventory holds the first entry\n");
  const QString inventory = dir_.filePath("inventory.yml");
  {
    // The inner block closes the file, which flushes it to disk before Ansible opens it.
    QFile file(inventory);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(run.out));
  }

  QProcess ansible;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Ansible writes its temporary files under its home: the test's.
  environment.insert("HOME", dir_.path());
  environment.insert("ANSIBLE_LOCAL_TEMP", dir_.filePath("ansible-tmp"));
  ansible.setProcessEnvironment(environment);
  ansible.start(ansibleInventory, {"-i", inventory, "--list"});
  ASSERT_TRUE(ansible.waitForFinished(120000));
  const QByteArray said = ansible.readAllStandardError();
  ASSERT_EQ(ansible.exitCode(), 0) << said.toStdString();
  // Ansible only warns about a group name it dislikes and still exits with 0, so the exit status
  // alone would not show it.
  EXPECT_FALSE(said.contains("WARNING")) << said.toStdString();
  const QJsonObject list = QJsonDocument::fromJson(ansible.readAllStandardOutput()).object();

  // A group that is not there yields an empty vector, so the comparison fails with a readable
  // difference.
  auto hostsOf = [&](const char* group) {
    std::vector<std::string> hosts;
    for (const auto& host : list[group].toObject()["hosts"].toArray()) hosts.push_back(host.toString().toStdString());
    return hosts;
  };
  EXPECT_EQ(hostsOf("far_site"), (std::vector<std::string>{"198.51.100.7", "198.51.100.8"}));
  EXPECT_EQ(hostsOf("lab"), std::vector<std::string>{"198.18.4.2"});
  EXPECT_EQ(hostsOf("ungrouped"), std::vector<std::string>{"192.0.2.10"});

  const QJsonObject vars = list["_meta"].toObject()["hostvars"].toObject();
  const QJsonObject far = vars["198.51.100.8"].toObject();
  EXPECT_EQ(far["ansible_host"].toString(), "198.51.100.8");
  // The list has this address in capitals and the next one as 0011.2233.4466; both come out in
  // lower case with colons.
  EXPECT_EQ(far["mac"].toString(), "00:11:22:aa:bb:cc");
  EXPECT_EQ(far["wol_relay"].toString(), "admin@far-gw");
  EXPECT_EQ(far["wol_broadcast"].toString(), "198.51.100.255");
  EXPECT_EQ(vars["198.51.100.7"].toObject()["mac"].toString(), "00:11:22:33:44:55") << "the first entry's";
  const QJsonObject lab = vars["198.18.4.2"].toObject();
  EXPECT_EQ(lab["mac"].toString(), "00:11:22:33:44:66");
  EXPECT_FALSE(lab.contains("wol_relay")) << "the lab has no relay";
  EXPECT_EQ(lab["wol_broadcast"].toString(), "198.19.255.255");
  const QJsonObject here = vars["192.0.2.10"].toObject();
  EXPECT_EQ(here["ansible_host"].toString(), "192.0.2.10");
  EXPECT_FALSE(here.contains("mac")) << "no MAC address, no mac";
  EXPECT_FALSE(here.contains("wol_broadcast"));
}

// The list itself is good here; the relay alone stops the export before any output. ssh would read
// a destination with a leading dash as an option.
TEST_F(AnsibleExportTest, ADamagedNetworksFileExportsNothing) {
  WriteNetworks("[a]\nnetwork = 198.51.100.0/24\nrelay = -oProxyCommand=x\n");
  const CliRun run = Cli({"export", "--ansible", "--file", list_});
  EXPECT_EQ(run.exitStatus, kExitUsage);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("networks.ini, line 3, relay: '-oProxyCommand=x' will not do as an ssh destination"),
            std::string::npos)
      << run.err;
}

}  // namespace
