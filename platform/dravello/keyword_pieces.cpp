// DRAVELLO's SQL keyword pieces. Every text is ASCII, so it stands as it is
// in each DBMS encoding the stand-in runs with. Pieces that another piece
// or a name follows end with their blank; FROM must (the qualified name
// follows it directly), and DROP with the blank piece is six characters.
#include "platform/dravello/dravello_services.h"

namespace {

template <int N>
constexpr eng_keyword kw(const char (&text)[N]) {
    static_assert(N <= 16, "a piece fits its field");
    eng_keyword k{};
    for (int i = 0; i < N; ++i) k.text[i] = text[i];
    k.length = N - 1;
    return k;
}
#define KW(t) kw(t)

constexpr eng_keyword_pieces k_pieces = {
    KW("SELECT "), KW("FROM "),   KW("WHERE "),      KW("IS "),      KW("NOT "),    KW("NULL "),  KW("DESC "),
    KW(" "),       KW("OR "),     KW("AND "),        KW("("),        KW(")"),       KW(" = "),    KW("'"),
    KW(" <> "),    KW("\""),      KW(","),           KW("DELETE "),  KW("INSERT INTO "), KW("VALUES "),
    KW("CREATE "), KW("DROP "),   KW("TABLE "),      KW("FOR "),     KW("UPDATE "), KW("SET "),   KW("RENAME "),
    KW("TO "),
};
#undef KW

static_assert(k_pieces.drop.length + k_pieces.blank.length == 6);

}  // namespace

const eng_keyword_pieces* eng_keyword_pieces_table() { return &k_pieces; }
