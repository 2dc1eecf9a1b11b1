// The status refresh against hosts that answer, stay silent or do not exist.
//
// Host names may only be resolved inside a network namespace with its own
// hosts file, so the outer test makes the namespaces and runs this very test
// program inside one of them (through `ip netns exec`), limited to the inner
// test. The inner test is disabled by name so that it never runs on its own.
#include "MessageBoxes.h"
#include "Unit1.h"
#include "computer_list.h"
#include "netns_lab.h"
#include "ui_test_support.h"

#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr char kInnerFlag[] = "KELVANO_UI_INNER_REFRESH";
constexpr char kInnerTest[] = "RefreshInNamespaceInner.DISABLED_AnsweringSilentAndUnknownHosts";

}  // namespace

TEST(RefreshInNamespace, AnsweringSilentAndUnknownHosts) {
  if (const std::string why = NetnsLab::SkipReason(); !why.empty()) GTEST_SKIP() << why;
  KELVANO_NEEDS_ECHO_SOCKET();

  NetnsLab lab;
  // The computer that runs Kelvano knows "silent-pc" from its hosts file;
  // that peer ignores echo requests.
  const std::string home = lab.AddHost("uihome", {"192.0.2.2 silent-pc"});
  const std::string silent = lab.AddHost("uisilent");
  lab.Link(home, "192.0.2.1/24", silent, "192.0.2.2/24");
  lab.Run(silent, "sysctl -q -w net.ipv4.icmp_echo_ignore_all=1");

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto result = lab.Exec(home, {self, std::string("--gtest_filter=") + kInnerTest, "--gtest_also_run_disabled_tests"},
                               120, {{kInnerFlag, "1"}});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(RefreshInNamespaceInner, DISABLED_AnsweringSilentAndUnknownHosts) {
  if (!std::getenv(kInnerFlag)) GTEST_SKIP() << "runs only inside the namespace its outer test makes";

  ScratchWorkingDirectory workingDirectory;
  MessageBoxRecorder boxes;
  TForm1 form;
  auto status = [&form](int position) { return QString::fromUtf8(form.List().SubItem(position, 2)); };
  for (const char* host : {"127.0.0.1", "192.0.2.2", "silent-pc", "Büro-PC"})
    ASSERT_TRUE(form.AddEntry(QString::fromUtf8(host), "Büro", "00-11-22-33-44-55"));

  QString statusWhenAsked;
  boxes.onShow = [&](const ShownMessageBox&) { statusWhenAsked = status(3); };
  form.show();  // the first refresh

  EXPECT_TRUE(QRegularExpression("^\\d+ ms \\(An\\)$").match(status(0)).hasMatch()) << status(0).toStdString();
  EXPECT_EQ(status(1), "NA (Aus)");
  EXPECT_EQ(status(2), "NA (Aus)");
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].kind, MessageBoxKind::Plain);
  EXPECT_EQ(boxes.Shown()[0].caption, "Kelvano");
  EXPECT_EQ(boxes.Shown()[0].text, QString::fromUtf8("Fehler: Computer Büro-PC ist nicht vorhanden!"));
  EXPECT_EQ(statusWhenAsked, " ") << "the box comes before the status is written";
  EXPECT_EQ(status(3), "Fehler");

  // A silent computer can be woken; after switching to English, once the
  // refresh has written the English off text.
  auto* button = form.findChild<QPushButton*>("ButtonWOL");
  auto selectOnly = [&form](int row) {
    form.List().ClearSelection();
    form.List().selectionModel()->select(form.List().index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  selectOnly(1);
  EXPECT_TRUE(button->isEnabled());
  form.SetLanguage("EN");
  selectOnly(2);
  EXPECT_FALSE(button->isEnabled()) << "the German off text is no English one";
  boxes.ClearShown();
  form.FormShow();
  EXPECT_EQ(status(2), "NA (Off)");
  EXPECT_EQ(status(3), "Error");
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_EQ(boxes.Shown()[0].text, QString::fromUtf8("Error: Computer Büro-PC is not available!"));
  selectOnly(2);
  EXPECT_TRUE(button->isEnabled());
}
