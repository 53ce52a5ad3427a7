// SPDX-License-Identifier: MIT
// The list box: the sorted insert over its lines' bytes, the chunked order
// beneath it, and the control as the dialog uses it while thousands of lines
// arrive, with the view catching up frame by frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/testing/EventLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/LineOrder.h"
#include "platform/ui/ListBoxLines.h"
#include "platform/ui/ListBoxWidget.h"
#include "platform/ui/TextCodec.h"

namespace {

using platform::CompareLineBytes;
using platform::ListBoxLines;

bool SortsBefore(const std::string& a, const std::string& b) { return CompareLineBytes(a, b) < 0; }

// Where the sorted insert must put `text`: after every line not greater than it.
int ExpectedPosition(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::upper_bound(lines.begin(), lines.end(), text, SortsBefore) - lines.begin());
}

std::vector<std::string> TextsOf(const ListBoxLines& lines) {
  std::vector<std::string> texts;
  for (int i = 0; i < lines.Count(); ++i) texts.emplace_back(lines.Text(i));
  return texts;
}

TEST(ListBoxLines, SortedInsertPlacesEachLineByItsUnsignedBytes) {
  struct Case {
    const char* what;
    std::vector<std::string> added;
    std::vector<int> positions;  // what each insert gives
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"a new line goes after the lines equal to it", {"b", "a", "b", "a", "b"}, {0, 0, 2, 1, 4},
       {"a", "a", "b", "b", "b"}},
      {"shorter first on a common prefix, the empty text first of all", {"abc", "ab", "", "abcd", "ab"},
       {0, 0, 0, 3, 2}, {"", "ab", "ab", "abc", "abcd"}},
      {"address texts in character order: '.' before the digits", {"192.168.0.20", "192.168.0.100", "10.0.0.1"},
       {0, 0, 0}, {"10.0.0.1", "192.168.0.100", "192.168.0.20"}},
      {"GBK high bytes sort after ASCII, as unsigned values",
       {"\xCB\xCE\xCC\xE5", "Z", "z", "\x80", "\x7F", "\xFF"}, {0, 0, 1, 2, 2, 5},
       {"Z", "z", "\x7F", "\x80", "\xCB\xCE\xCC\xE5", "\xFF"}},
  };
  for (const Case& c : cases) {
    ListBoxLines lines;
    std::vector<int> positions;
    for (const std::string& text : c.added) {
      const int position = lines.SortedPosition(text);
      lines.Insert(position, text);
      positions.push_back(position);
    }
    EXPECT_EQ(positions, c.positions) << c.what;
    EXPECT_EQ(TextsOf(lines), c.order) << c.what;
  }
}

TEST(ListBoxLines, ThousandsOfLinesAgreeWithAPlainSortedVector) {
  // Device-like texts with many duplicates and some high bytes, in an order
  // that lands lines all over the list (and splits its chunks many times).
  std::mt19937 random(7);
  std::vector<std::string> reference;
  ListBoxLines lines;
  for (int i = 0; i < 6000; ++i) {
    std::string text = "198.18." + std::to_string(random() % 40) + "." + std::to_string(random() % 256);
    if (i % 7 == 0) text += "\xB0\xA1";
    const int expected = ExpectedPosition(reference, text);
    ASSERT_EQ(lines.SortedPosition(text), expected) << i << ": " << text;
    const ListBoxLines::Id id = lines.Insert(expected, text);
    EXPECT_EQ(lines.TextOf(id), text);
    reference.insert(reference.begin() + expected, text);
  }
  EXPECT_EQ(TextsOf(lines), reference);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(lines.SortedPosition("x"), 0);
}

TEST(LineOrder, InsertsAnywhereAgreeWithAPlainVector) {
  std::mt19937 random(11);
  platform::LineOrder order;
  std::vector<platform::LineOrder::Id> reference;
  for (platform::LineOrder::Id id = 0; id < 5000; ++id) {
    // The front, the end and everywhere between, so chunk edges are hit.
    const int choice = static_cast<int>(random() % 4);
    const int count = order.Count();
    const int index = choice == 0 ? 0 : choice == 1 ? count : static_cast<int>(random() % (count + 1));
    order.Insert(index, id);
    reference.insert(reference.begin() + index, id);
  }
  ASSERT_EQ(order.Count(), static_cast<int>(reference.size()));
  for (int i = 0; i < order.Count(); ++i) ASSERT_EQ(order.At(i), reference[static_cast<std::size_t>(i)]) << i;
}

// --- the control in a dialog ---

constexpr int ID_SORTED = 10, ID_PLAIN = 11;

const DialogItemTemplate listItems[] = {
    {"LISTBOX", ID_SORTED, nullptr, 5, 5, 80, 60, LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP},
    {"LISTBOX", ID_PLAIN, nullptr, 90, 5, 80, 60, WS_VSCROLL | WS_TABSTOP},
};

const DialogTemplate listTemplate{
    1, "Lists", "\xCB\xCE\xCC\xE5", 9, 0, 0, 180, 70, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, listItems,
};

// Reads the chosen line on each notification, as the main dialog does.
class ListDialog : public CDialog {
 public:
  ListDialog() : CDialog(listTemplate) {}
  CListBox sorted, plain;
  std::vector<CString> chosen;  // the selected line's text at each LBN_SELCHANGE

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, ID_SORTED, sorted);
    DDX_Control(pDX, ID_PLAIN, plain);
  }
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM, LRESULT*) override {
    if (message == WM_COMMAND && LOWORD(wParam) == ID_SORTED && HIWORD(wParam) == LBN_SELCHANGE) {
      const int selected = sorted.GetCurSel();
      chosen.push_back(selected == LB_ERR ? CString("(none)") : sorted.GetText(selected));
    }
    return FALSE;
  }
};

class ListBoxInDialog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dialog.Create()); }
  void TearDown() override { dialog.DestroyWindow(); }

  platform::ListBoxWidget& View(int id) { return *dynamic_cast<platform::ListBoxWidget*>(dialog.GetDlgItemWidget(id)); }

  // Lets the view catch up with the lines (one frame, at most a few).
  bool ViewCaughtUp(int id) {
    const int count = id == ID_SORTED ? dialog.sorted.GetCount() : dialog.plain.GetCount();
    return testing_support::PumpUntil([&] { return View(id).model()->rowCount() == count; },
                                      std::chrono::seconds(5));
  }

  std::vector<std::string> ShownTexts(int id) {
    std::vector<std::string> texts;
    QAbstractItemModel* model = View(id).model();
    for (int row = 0; row < model->rowCount(); ++row) {
      texts.push_back(platform::FromUnicode(model->index(row, 0).data().toString()).GetString());
    }
    return texts;
  }

  std::vector<std::string> Lines(CListBox& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetText(i).GetString());
    return texts;
  }

  // A left click in the middle of row `row` of the view, as the operator's.
  void ClickRow(int id, int row) {
    platform::ListBoxWidget& view = View(id);
    const QPoint at = view.visualRect(view.model()->index(row, 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &press);
    QCoreApplication::sendEvent(view.viewport(), &release);
  }

  ListDialog dialog;
};

TEST_F(ListBoxInDialog, LinesReadBackAtOnceAndTheViewShowsThemByTheNextFrames) {
  const char* added[] = {"192.168.0.20", "\xCB\xCE\xCC\xE5", "192.168.0.100", "192.168.0.20", nullptr};
  std::vector<int> sortedPositions, plainPositions;
  for (const char* text : added) {
    sortedPositions.push_back(dialog.sorted.AddString(text));
    plainPositions.push_back(dialog.plain.AddString(text));
  }
  EXPECT_EQ(sortedPositions, (std::vector<int>{0, 1, 0, 2, 0}));
  EXPECT_EQ(plainPositions, (std::vector<int>{0, 1, 2, 3, 4}));
  const std::vector<std::string> sortedOrder = {"", "192.168.0.100", "192.168.0.20", "192.168.0.20",
                                                "\xCB\xCE\xCC\xE5"};
  const std::vector<std::string> plainOrder = {"192.168.0.20", "\xCB\xCE\xCC\xE5", "192.168.0.100",
                                               "192.168.0.20", ""};
  EXPECT_EQ(Lines(dialog.sorted), sortedOrder);  // at once, before any event is handled
  EXPECT_EQ(Lines(dialog.plain), plainOrder);
  CString text("unchanged");
  EXPECT_EQ(dialog.sorted.GetText(5, text), LB_ERR);
  EXPECT_EQ(dialog.sorted.GetText(-1, text), LB_ERR);
  EXPECT_EQ(dialog.sorted.GetText(4, text), 4);
  EXPECT_EQ(text, "\xCB\xCE\xCC\xE5");

  ASSERT_TRUE(ViewCaughtUp(ID_SORTED));
  ASSERT_TRUE(ViewCaughtUp(ID_PLAIN));
  EXPECT_EQ(ShownTexts(ID_SORTED), sortedOrder);  // GBK shown as Unicode and read back to the same bytes
  EXPECT_EQ(ShownTexts(ID_PLAIN), plainOrder);
  EXPECT_TRUE(dialog.chosen.empty());

  dialog.sorted.ResetContent();
  EXPECT_EQ(dialog.sorted.GetCount(), 0);
  EXPECT_EQ(View(ID_SORTED).model()->rowCount(), 0);
  EXPECT_EQ(dialog.sorted.AddString("again"), 0);
  EXPECT_TRUE(dialog.chosen.empty());
}

TEST_F(ListBoxInDialog, TheSelectionStaysOnItsLineAsLinesArriveBeforeIt) {
  for (const char* text : {"b", "d", "f"}) dialog.sorted.AddString(text);
  EXPECT_EQ(dialog.sorted.GetCurSel(), LB_ERR);
  EXPECT_EQ(dialog.sorted.SetCurSel(1), 1);  // "d"
  EXPECT_EQ(dialog.sorted.AddString("a"), 0);
  EXPECT_EQ(dialog.sorted.AddString("c"), 2);
  EXPECT_EQ(dialog.sorted.AddString("d"), 4);  // after the equal line, so the selection stays on the first "d"
  EXPECT_EQ(dialog.sorted.GetCurSel(), 3);
  ASSERT_TRUE(ViewCaughtUp(ID_SORTED));
  EXPECT_EQ(dialog.sorted.AddString("0"), 0);  // and again once the view knew the others
  EXPECT_EQ(dialog.sorted.GetCurSel(), 4);
  EXPECT_EQ(dialog.sorted.GetText(4), "d");

  // Out of range selects nothing; -1 clears without being an error. None of it notifies.
  EXPECT_EQ(dialog.sorted.SetCurSel(7), LB_ERR);
  EXPECT_EQ(dialog.sorted.GetCurSel(), LB_ERR);
  EXPECT_EQ(dialog.sorted.SetCurSel(2), 2);
  EXPECT_EQ(dialog.sorted.SetCurSel(-1), 0);
  EXPECT_EQ(dialog.sorted.GetCurSel(), LB_ERR);
  dialog.sorted.SetCurSel(0);
  dialog.sorted.ResetContent();
  EXPECT_EQ(dialog.sorted.GetCurSel(), LB_ERR);
  EXPECT_TRUE(dialog.chosen.empty());
}

TEST_F(ListBoxInDialog, TheOperatorScrollsAndSelectsWhileTenThousandLinesArrive) {
  // Lines arrive as a search's replies do, one event-loop turn each; every
  // so often the operator scrolls a page down and clicks a line near the top
  // of the view, while two lines the view does not show yet go in before it.
  constexpr int LINES = 10000;
  platform::ListBoxWidget& view = View(ID_SORTED);
  QScrollBar* scroll = view.verticalScrollBar();
  std::vector<std::string> clicked;
  int added = 0;
  auto add = [&](const std::string& text) {
    dialog.sorted.AddString(text.c_str());
    ++added;
  };
  for (int i = 0; i < LINES; ++i) {
    const int device = (i * 7919) % LINES;  // all over the list
    add("198.18." + std::to_string(device / 256) + "." + std::to_string(device % 256));
    QCoreApplication::processEvents();
    if (i % 1000 != 999) continue;
    ASSERT_TRUE(testing_support::PumpUntil([&] { return view.model()->rowCount() > 0; }));
    scroll->setValue(std::min(scroll->maximum(), scroll->value() + scroll->pageStep()));
    QModelIndex target = view.indexAt(QPoint(4, 4));
    ASSERT_TRUE(target.isValid()) << i;
    // Clicking the line that is already selected changes nothing; the
    // next one then (lines arriving before it may have brought it up here).
    if (view.selectionModel()->isSelected(target)) target = target.siblingAtRow(target.row() + 1);
    clicked.push_back(platform::FromUnicode(target.data().toString()).GetString());
    add("0." + std::to_string(i));
    add("1." + std::to_string(i));
    ClickRow(ID_SORTED, target.row());
  }
  // Each click notified once, and the dialog read the line that was clicked.
  ASSERT_EQ(dialog.chosen.size(), clicked.size());
  for (std::size_t k = 0; k < clicked.size(); ++k) EXPECT_EQ(dialog.chosen[k], clicked[k].c_str()) << k;
  EXPECT_GT(scroll->value(), 0);
  // The last clicked line is still the selected one, wherever it went since.
  EXPECT_EQ(dialog.sorted.GetText(dialog.sorted.GetCurSel()), clicked.back().c_str());
  EXPECT_EQ(dialog.sorted.GetCount(), added);
  ASSERT_TRUE(ViewCaughtUp(ID_SORTED));
  std::vector<std::string> lines = Lines(dialog.sorted);
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(), SortsBefore));
  EXPECT_EQ(ShownTexts(ID_SORTED), lines);
}

}  // namespace
