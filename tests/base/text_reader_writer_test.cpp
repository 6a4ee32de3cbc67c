// The text reader and writer against a byte-at-a-time model of what they must do, on inputs that
// put carriage returns, line feeds, Ctrl-Z and other control bytes everywhere, across the ends of
// the reader's 1 MiB blocks, the writer's 64 KiB buffer and the pieces.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "base/text_writer.h"
#include "support/scratch_folder.h"
#include "support/seeded.h"
#include "support/whole_file.h"

namespace korven {
namespace {

using testing_support::read_file;
using testing_support::seeded;

class TextFile : public testing::Test {
protected:
    std::string path(const char* name) const { return (folder / name).string(); }

    // Every piece next_piece gives for the bytes, each of at most capacity - 1 characters, the same
    // whether the reader reads the next block ahead or not.
    std::vector<std::string> read_pieces(const std::string& bytes, std::size_t capacity) {
        testing_support::write_file(path("in"), bytes);
        std::vector<std::string> pieces = read_pieces_of_file(capacity, false);
        EXPECT_EQ(pieces, read_pieces_of_file(capacity, true)) << "read ahead";
        return pieces;
    }

    std::vector<std::string> read_pieces_of_file(std::size_t capacity, bool ahead) {
        static text_reader reader;
        EXPECT_TRUE(open_reader(reader, path("in").c_str()));
        if (ahead) {
            read_ahead(reader);
        }
        std::vector<std::string> pieces;
        text_piece piece{};
        while (next_piece(reader, capacity - 1, piece)) {
            EXPECT_GT(piece.length, 0u);
            EXPECT_LT(piece.length, capacity);
            EXPECT_EQ('\0', piece.text[piece.length]) << "the piece is terminated";
            const char* block = piece.text < reader.blocks[1] ? reader.blocks[0] : reader.blocks[1];
            EXPECT_GE(piece.text, reader.blocks[0]);
            EXPECT_LE(piece.text + piece.length + 1 + piece_slack, block + sizeof reader.blocks[0])
                << "the slack behind the piece lies in its block";
            pieces.emplace_back(piece.text, piece.length);
        }
        EXPECT_FALSE(next_piece(reader, capacity - 1, piece)) << "the end stays the end";
        close_reader(reader);
        return pieces;
    }

    testing_support::scratch_folder folder{"text"};
};

// What next_piece must give, one byte at a time: carriage returns dropped, the text ending at the
// first 0x1A, each piece ending behind a line feed or when it holds capacity - 1 characters.
std::vector<std::string> model_pieces(const std::string& bytes, std::size_t capacity) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : bytes) {
        if (c == 0x1A) {
            break;
        }
        if (c == '\r') {
            continue;
        }
        piece += c;
        if (c == '\n' || piece.size() == capacity - 1) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

// Random bytes: mostly text, with every kind of byte the reader treats apart in good supply.
std::string random_bytes(std::mt19937& random, std::size_t size, bool with_end_mark) {
    static const std::string special("\r\n\t\x01\x1F\x20\x7F\x80\xFF\0", 10);
    std::string bytes(size, ' ');
    for (char& c : bytes) {
        unsigned roll = random() % 100;
        if (roll < 6) {
            c = '\r';
        } else if (roll < 12) {
            c = '\n';
        } else if (roll < 16) {
            c = special[random() % special.size()];
        } else {
            c = static_cast<char>('!' + random() % 94);
        }
    }
    if (with_end_mark && size > 0) {
        bytes[random() % size] = 0x1A;
    }
    return bytes;
}

TEST_F(TextFile, ReadingMatchesTheModelOnRandomBytes) {
    std::mt19937 random = seeded(7);
    for (std::size_t capacity : {2u, 3u, 9u, 10u, 17u, 90u}) {
        for (int round = 0; round < 20; ++round) {
            std::size_t size = random() % 3000 + (round % 4 == 0 ? read_block_size : 0);
            std::string bytes = random_bytes(random, size, round % 5 == 0);
            SCOPED_TRACE("capacity " + std::to_string(capacity) + ", round " + std::to_string(round));
            ASSERT_EQ(model_pieces(bytes, capacity), read_pieces(bytes, capacity));
        }
    }
}

// A piece that begins further from a block's end than the room in front of the block read ahead:
// the file goes back, and the reader reads as without reading ahead.
TEST_F(TextFile, APieceLongerThanTheRoomBeforeTheBlockReadAhead) {
    std::string bytes = std::string(read_block_size - carried_room - 900, 'x') + "\n" +
                        std::string(3 * carried_room, 'y') + "\nz\n" + std::string(read_block_size + 7, 'w');
    for (std::size_t capacity : {2 * carried_room, 4 * carried_room}) {
        SCOPED_TRACE("capacity " + std::to_string(capacity));
        EXPECT_EQ(model_pieces(bytes, capacity), read_pieces(bytes, capacity));
    }
}

TEST(LineEnd, TheVectorSearchFindsWhatTheLibrarySearchFinds) {
    // Every length around the 16-byte blocks, a line feed and carriage returns at every place, and
    // random bytes rich in both.
    auto same = [](const std::string& bytes) {
        line_end quick = find_line_end(bytes.data(), bytes.size());
        line_end plain = find_line_end_portable(bytes.data(), bytes.size());
        EXPECT_EQ(plain.feed, quick.feed) << testing::PrintToString(bytes);
        EXPECT_EQ(plain.first_return, quick.first_return) << testing::PrintToString(bytes);
    };
    for (std::size_t length = 0; length <= 50; ++length) {
        std::string plain(length, 'x');
        same(plain);
        for (std::size_t at = 0; at < length; ++at) {
            for (const char* end : {"\n", "\r", "\r\n", "\n\r", "\rx\n", "\r\r\n"}) {
                std::string bytes = plain;
                bytes.replace(at, std::min(std::strlen(end), length - at), end,
                              std::min(std::strlen(end), length - at));
                same(bytes);
            }
        }
    }
    std::mt19937 random = testing_support::seeded(29);
    std::uniform_int_distribution<int> byte(0, 15);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(static_cast<std::size_t>(byte(random) * 5), 'a');
        for (char& c : bytes) {
            int pick = byte(random);
            c = pick == 0 ? '\n' : pick == 1 ? '\r' : static_cast<char>('a' + pick);
        }
        same(bytes);
    }
}

TEST_F(TextFile, ReadingAcrossTheBufferEnd) {
    // Every line of these files puts something else on the last bytes of the first buffer.
    for (std::size_t shift = 0; shift < 12; ++shift) {
        std::string lead(read_block_size - shift, 'a');
        for (std::size_t at = 0; at < lead.size(); at += 40) {
            lead[at] = '\n';
        }
        for (const std::string& tail : {std::string("\r\nnext\r\n"), std::string("\r\r\r\nz"),
                                        std::string("xyz\x1A"
                                                    "after\n"),
                                        std::string("\r\x1A\r\n"), std::string("1234567890123456789\r\n")}) {
            std::string bytes = lead + tail;
            SCOPED_TRACE("shift " + std::to_string(shift) + ", tail " + testing::PrintToString(tail));
            ASSERT_EQ(model_pieces(bytes, 90), read_pieces(bytes, 90));
        }
    }
}

TEST_F(TextFile, LongRunsAreCutAtTheBuffersCapacity) {
    // 89 characters fill a piece; the CR LF behind them then gives a piece of its own.
    std::string line(89, 'x');
    EXPECT_EQ((std::vector<std::string>{line, "\n", "y\n"}), read_pieces(line + "\r\ny\r\n", 90));
    // Carriage returns inside a full piece take no room in it.
    std::string with_returns;
    for (int i = 0; i < 89; ++i) {
        with_returns += "\rb";
    }
    EXPECT_EQ((std::vector<std::string>{std::string(89, 'b'), "\n"}), read_pieces(with_returns + "\r\r\n", 90));
    // Control bytes other than CR, LF and 0x1A, and bytes from 0x80, are text like any other.
    std::string mixed("a\tb\x01\x1B\x7F\x80\xFF\x00z\n", 11);
    EXPECT_EQ((std::vector<std::string>{mixed}), read_pieces(mixed, 90));
}

TEST_F(TextFile, LineEndsOfEveryKindSideBySide) {
    // The terminator of a line that ends in a bare line feed stands on the first byte of the next
    // line until the next read: every kind of line behind every other must come out whole.
    const std::string lines[] = {"a\n",
                                 "bc\r\n",
                                 "\n",
                                 "\r\n",
                                 "d\re\n",
                                 "f\r\r\n",
                                 "\r",
                                 "g",
                                 std::string(88, 'h') + "\n",
                                 std::string(89, 'i') + "\n",
                                 std::string(88, 'j') + "\r\n",
                                 std::string(89, 'k') + "\r\n",
                                 std::string(200, 'l') + "\n"};
    for (const std::string& first : lines) {
        for (const std::string& second : lines) {
            for (const std::string& third : lines) {
                std::string bytes = first + second + third;
                SCOPED_TRACE(testing::PrintToString(bytes));
                ASSERT_EQ(model_pieces(bytes, 90), read_pieces(bytes, 90));
            }
        }
    }
}

TEST_F(TextFile, ALongRunOfCarriageReturnsAcrossTheBlocks) {
    std::string bytes = "a" + std::string(3 * read_block_size + 5, '\r') + "b\r\nc";
    EXPECT_EQ((std::vector<std::string>{"ab\n", "c"}), read_pieces(bytes, 90));
}

TEST_F(TextFile, WritingPutsACarriageReturnBeforeEveryLineFeed) {
    std::mt19937 random = seeded(11);
    std::string text = random_bytes(random, 3 * text_buffer_size + 123, false);
    text += "\n\n";
    std::string expected;
    for (char c : text) {
        if (c == '\n') {
            expected += '\r';
        }
        expected += c;
    }
    static text_writer writer;
    ASSERT_TRUE(open_writer(writer, path("out").c_str()));
    // In pieces of every size, so that line feeds fall on both sides of the buffer's end.
    for (std::size_t at = 0, size = 1; at < text.size(); at += size, size = size * 3 % 1000 + 1) {
        std::size_t part = std::min(size, text.size() - at);
        write_text(writer, text.data() + at, part);
    }
    close_writer(writer);
    EXPECT_EQ(expected, read_file(path("out")));
}

TEST_F(TextFile, BytesAsStoredAreWrittenUnchanged) {
    std::mt19937 random = seeded(12);
    std::string text = random_bytes(random, 3 * text_buffer_size + 77, false);
    static text_writer writer;
    ASSERT_TRUE(open_writer(writer, path("out").c_str()));
    // Runs smaller and larger than the buffer, behind a converted text.
    write_text(writer, "a\n", 2);
    std::string expected = "a\r\n";
    for (std::size_t at = 0, size = 1; at < text.size(); at += size, size = size * 7 % (2 * text_buffer_size) + 1) {
        std::size_t part = std::min(size, text.size() - at);
        write_as_stored(writer, text.data() + at, part);
        expected.append(text, at, part);
    }
    EXPECT_TRUE(close_writer(writer));
    EXPECT_EQ(expected, read_file(path("out")));
}

}  // namespace
}  // namespace korven
