/*
 * Checks ItemReader against small temporary files: separators, quotes, blanks, empty items,
 * numbers, whole lines, reads across block boundaries and a missing file. It then checks that
 * ItemWriter's lines read back item for item.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "files/file_system.h"
#include "files/platform.h"
#include "shopdata/item_reader.h"
#include "shopdata/item_writer.h"
#include "testing/unit_helpers.h"
#include "text/shop_error.h"

namespace bazaro {
namespace {

// The operating system's files, as the programs use them.
FileSystem files{PosixPlatform()};

using testing::ErrorOf;
using testing::TempFile;

// A comma and a CR LF end an item alike, so one line of three items and three lines of one item
// read the same. Once past "c" the reader is at its end, and a further read raises.
TEST(ItemReader, CommasAndLineEndsSeparateAlike) {
  TempFile one_line("a,b,c\r\n");
  TempFile lines("a\r\nb\r\nc\r\n");
  for (const TempFile* file : {&one_line, &lines}) {
    ItemReader reader(files, file->path());
    EXPECT_EQ(reader.ReadItem(), "a");
    EXPECT_EQ(reader.ReadItem(), "b");
    EXPECT_EQ(reader.ReadItem(), "c");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(ErrorOf([&] { reader.ReadItem(); }), kInputPastEnd);
  }
}

TEST(ItemReader, QuotesBlanksAndEmptyItems) {
  // Traced: the quoted URL keeps its commas, and the blank after its quote is passed over. " tail
  // " is trimmed. ",," gives one empty item, ",\r\n" another, and the blank line a third. The
  // quoted item keeps its CR LF, "junk" is passed over, and "last" runs to the end of the file.
  TempFile file("  \"http://x/?a=1,b=2\" , tail  ,,\r\n\r\n\"multi\r\nline\",\"1\"junk,last");
  ItemReader reader(files, file.path());
  EXPECT_EQ(reader.ReadItem(), "http://x/?a=1,b=2");
  EXPECT_EQ(reader.ReadItem(), "tail");
  EXPECT_EQ(reader.ReadItem(), "");  // between two commas
  EXPECT_EQ(reader.ReadItem(), "");  // before the line end
  EXPECT_EQ(reader.ReadItem(), "");  // the blank line
  EXPECT_EQ(reader.ReadItem(), "multi\r\nline");
  EXPECT_EQ(reader.ReadItem(), "1");  // what follows the closing quote is passed over
  EXPECT_EQ(reader.ReadItem(), "last");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(ItemReader, NumbersAndValues) {
  TempFile file("5, -12 ,2.5,40000,abc,\"7\",-3\r\n");
  ItemReader reader(files, file.path());
  EXPECT_EQ(reader.ReadNumber(), 5);
  EXPECT_EQ(reader.ReadNumber(), -12);
  EXPECT_EQ(reader.ReadNumber(), 2);
  // Each failing read still consumes its item, so 40000 and abc each raise once and the reader
  // moves on.
  EXPECT_EQ(ErrorOf([&] { reader.ReadNumber(); }), kOverflow);
  EXPECT_EQ(ErrorOf([&] { reader.ReadNumber(); }), kTypeMismatch);
  ItemValue quoted = reader.ReadValue();
  EXPECT_FALSE(quoted.is_number);
  EXPECT_EQ(quoted.text, "7");
  ItemValue bare = reader.ReadValue();
  EXPECT_TRUE(bare.is_number);
  EXPECT_EQ(bare.number, -3);
}

// ReadWholeLine drops the CR LF. A bare LF ends "second". "third" has no line end and is the whole
// rest of the file.
TEST(ItemReader, WholeLinesAndBareLineFeeds) {
  TempFile file("first,line\r\nsecond\nthird");
  ItemReader reader(files, file.path());
  EXPECT_EQ(reader.ReadWholeLine(), "first,line");
  EXPECT_EQ(reader.ReadItem(), "second");
  EXPECT_EQ(reader.ReadWholeLine(), "third");
  EXPECT_EQ(ErrorOf([&] { reader.ReadWholeLine(); }), kInputPastEnd);
}

TEST(ItemReader, ItemsAcrossBlockBoundaries) {
  std::string bytes;
  // The shortest line is 13 bytes, so 20000 lines run well past one 64 KiB block. Items then
  // straddle block ends and force More to compact the buffer.
  for (int i = 0; i < 20000; ++i) bytes += "\"item, " + std::to_string(i) + "\"," + std::to_string(i) + "\r\n";
  TempFile file(bytes);
  ItemReader reader(files, file.path());
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(reader.ReadItem(), "item, " + std::to_string(i));
    ASSERT_EQ(reader.ReadValue().number, i);
  }
  EXPECT_TRUE(reader.AtEnd());
}

TEST(ItemReader, MissingFile) {
  EXPECT_EQ(ErrorOf([] { ItemReader reader(files, "/nonexistent/bazaro.ini"); }), kFileNotFound);
}

TEST(ItemWriter, WritesLinesThatReadBack) {
  EXPECT_EQ(ItemLine({"12", "3"}), "\"12\",\"3\"\r\n");
  EXPECT_EQ(ItemLine({"12", 5}), "\"12\",5\r\n");
  EXPECT_EQ(ItemLine({"12", -3}), "\"12\",-3\r\n");
  EXPECT_EQ(ItemLine({"1"}), "\"1\"\r\n");
  EXPECT_EQ(ItemLine({2.5}), "2.5\r\n");
  ItemValue number{"7", true, 7};
  ItemValue text{"7", false, 0};
  // An ItemValue keeps its form: the number 7 is written bare and the text 7 in quotes.
  EXPECT_EQ(ItemLine({number, text}), "7,\"7\"\r\n");

  TempFile file("");
  {
    ItemWriter writer(files, file.path(), ItemWriter::Mode::kWrite);
    writer.WriteItems({"NAME", "Jane Roe"});
  }
  {
    ItemWriter writer(files, file.path(), ItemWriter::Mode::kAppend);
    writer.WriteItems({"COMMENT:"});
    writer.WriteItems({"two\r\nlines, with a comma"});
  }
  // kWrite creates the file and kAppend adds after it. The CR LF and comma inside quotes are
  // written unchanged and read back as one item.
  EXPECT_EQ(file.Read(), "\"NAME\",\"Jane Roe\"\r\n\"COMMENT:\"\r\n\"two\r\nlines, with a comma\"\r\n");
  ItemReader reader(files, file.path());
  EXPECT_EQ(reader.ReadItem(), "NAME");
  EXPECT_EQ(reader.ReadItem(), "Jane Roe");
  EXPECT_EQ(reader.ReadItem(), "COMMENT:");
  EXPECT_EQ(reader.ReadItem(), "two\r\nlines, with a comma");
  EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
}  // namespace bazaro
