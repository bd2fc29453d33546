// Records are read straight from the call's text. Reading must not depend on
// how the text is spelled: the same records, spelled by the JSON library,
// read the same, and every text the library refuses is refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_read.hpp"
#include "store/bulk_records.hpp"

namespace zelmo::store {
namespace {

// `text`: read as it is; `document`: a form the bulk calls rarely see (or
// an error), read alike all the same.
enum class Path { text, document };

// Reads `text` in two ways and compares them: straight into records, and through the JSON
// library's document, which is written out again and read by the same record reader. A failed
// ASSERT leaves this helper alone, so the caller's loop still goes on to its next case.
template <class T>
void expect_same_records(std::string_view text, Path expected_path) {
  auto direct = base::read_json<std::vector<T>>(text);
  // Path::text demands that the direct read succeeds. Path::document demands nothing here, since
  // such a text may be readable or not; the comparisons below decide.
  if (expected_path == Path::text) {
    ASSERT_TRUE(direct.has_value()) << direct.error();
  }
  auto document = base::parse_arguments(text);
  // The library is the judge of what is JSON. For "[] x" it gives no document, so the direct read
  // must have failed too, and there is nothing left to compare.
  if (!document) {
    EXPECT_FALSE(direct.has_value()) << "read a text the JSON library refuses";
    return;
  }
  const std::string respelled = document->dump();
  // A key given twice is kept under a mark in the document: not the same records.
  if (respelled.find("\\u0001duplicate") != std::string::npos) return;
  auto again = base::read_json<std::vector<T>>(respelled);
  // Both reads must agree on success before either side is opened. After that, equal records or
  // equal error texts are required, so a refusal has to read the same for both spellings.
  ASSERT_EQ(direct.has_value(), again.has_value()) << respelled;
  if (direct) {
    EXPECT_TRUE(*direct == *again);
  } else {
    EXPECT_EQ(direct.error(), again.error());
  }
}

TEST(BulkTextRead, ReadsWhatTheDocumentReaderReads) {
  struct Case {
    const char* name;
    const char* text;
    Path path;
  };
  const Case channels[] = {
      {"none", "[]", Path::text},
      {"the interface's form",
       R"([{"stream_id":"a_1","source_id":"a","category_ids":"[\"a_5\"]","name":"One","channel_num":1,
            "is_favorite":false,"enabled":true,"stream_type":"live","stream_icon":null,"tv_archive":0,
            "provider_order":7,"is_adult":false,"xtream_stream_id":"1"},
           {"source_id":"a","name":"Two","stream_id":"a_2"}])",
       Path::text},
      {"escapes and other scripts", R"([{"stream_id":"a_\u00e9","source_id":"a","name":"\ud83d\ude00 \"x\"\n\/"}])",
       Path::text},
      {"unknown keys of any kind", R"([{"stream_id":"a","source_id":"a","name":"n","extra":{"x":[1,{"y":null}]}}])",
       Path::text},
      {"a key given twice: the last wins", R"([{"stream_id":"a","source_id":"a","name":"first","name":"last"}])",
       Path::text},
      {"lenient flags from numbers and null", R"([{"stream_id":"a","source_id":"a","name":"n","live":null,"series_no":-3}])",
       Path::text},
      {"the positional form", R"([["a_1","a",null,"One"]])", Path::document},
      {"a null name", R"([{"stream_id":"a","source_id":"a","name":null}])", Path::document},
      {"a missing name", R"([{"stream_id":"a","source_id":"a"}])", Path::document},
      {"a list where a text belongs", R"([{"stream_id":"a","source_id":"a","name":["n"]}])", Path::document},
      {"a flag as a fraction", R"([{"stream_id":"a","source_id":"a","name":"n","live":1.5}])", Path::document},
      {"not an array", R"({"stream_id":"a"})", Path::document},
      {"cut short", R"([{"stream_id":"a","source_id":"a","name":"n"})", Path::document},
      {"trailing text", R"([] x)", Path::document},
      {"a bare control character", "[{\"stream_id\":\"a\x01\",\"source_id\":\"a\",\"name\":\"n\"}]", Path::document},
      {"broken UTF-8", "[{\"stream_id\":\"a\xc3\",\"source_id\":\"a\",\"name\":\"n\"}]", Path::document},
      {"a lone surrogate", R"([{"stream_id":"\ud800","source_id":"a","name":"n"}])", Path::document},
      {"a leading zero", R"([{"stream_id":"a","source_id":"a","name":"n","live":01}])", Path::document},
  };
  // The trace puts the case's name into each failure reported from inside the helper, which is
  // shared by all cases and would otherwise not tell them apart.
  for (const auto& c : channels) {
    SCOPED_TRACE(c.name);
    expect_same_records<BulkChannel>(c.text, c.path);
  }

  // A number as "start" is marked Path::document, so the case asks for no particular outcome, just
  // the same one for both spellings.
  const Case programs[] = {
      {"a guide's programmes",
       R"([{"id":"p1","stream_id":"a_1","title":"News","description":null,"start":"2024-05-01T10:00:00Z",
            "end":"2024-05-01T11:00:00Z","source_id":"a"}])",
       Path::text},
      {"a start given as a number", R"([{"id":"p1","stream_id":"a_1","title":"T","start":1,"end":"e","source_id":"a"}])",
       Path::document},
  };
  for (const auto& c : programs) {
    SCOPED_TRACE(c.name);
    expect_same_records<BulkProgram>(c.text, c.path);
  }

  // Path::text makes the direct read of these bare numbers a must: a rating of 7.25 may not turn
  // the record away.
  const Case movies[] = {
      {"numbers read as texts and ids read as integers",
       R"([{"stream_id":"m","source_id":"a","name":"M","rating":7.25,"year":2021,"tmdb_id":603,"popularity":1.5}])",
       Path::text},
  };
  for (const auto& c : movies) {
    SCOPED_TRACE(c.name);
    expect_same_records<BulkMovie>(c.text, c.path);
  }
}

}  // namespace
}  // namespace zelmo::store
