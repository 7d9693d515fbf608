// The driver's slot map: every operation in its slot, nothing else touched,
// and the operations not built yet refuse instead of pretending to succeed.
#include "engine/query/where_passdown.h"
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "engine/core/fixed_answer_ops.h"
#include "engine/core/slot_map.h"
#include "host/status_codes.h"

namespace {

// The operations the driver stores, by slot, written out independently of the code.
const std::map<int, std::string>& expected_slots() {
    // Several slots share one operation: duwhrnone in 369 to 371, dulitnone in 611 to 613, dunoop
    // in 557, 564, 580, 581 and 592, and dudesct in 547 and 558.
    static const std::map<int, std::string> slots = {
        {8, "dushutdown"},    {21, "dugetinfo"},    {139, "yoeinfs"},     {140, "yoeinfr"},
        {361, "duwhrdate"},   {362, "duwhrtime"},   {363, "duwhrdttm"},   {364, "duwhrcol"},
        {365, "duwhrctype"},  {366, "duwhrnstr"},   {368, "duwhrnum"},    {369, "duwhrnone"},
        {370, "duwhrnone"},   {371, "duwhrnone"},   {517, "dulibpar"},    {518, "dudspar"},
        {519, "duinit"},      {520, "duterm"},      {521, "duconnect"},   {522, "dudisconnect"},
        {524, "durollback"},  {525, "duexec"},      {528, "dudesc"},      {529, "dugbfie"},
        {530, "dugeti"},      {531, "duget"},       {532, "dugett"},      {533, "dufreebuf"},
        {538, "dugetdsn"},    {539, "duoload"},     {540, "duins"},       {541, "duupd"},
        {542, "dudel"},       {543, "duforc"},      {544, "ducolname"},   {545, "duoutcols"},
        {546, "dudxset"},     {547, "dudesct"},     {548, "duopen"},      {549, "duclose"},
        {550, "duqidx"},      {551, "dufmidx"},     {552, "duqualtbl"},   {553, "duqmem"},
        {554, "dubldsel"},    {555, "dusqlhook"},   {556, "duodbccat"},   {557, "dunoop"},
        {558, "dudesct"},     {561, "dulibinfo"},   {562, "dufreeinfo"},  {563, "dudelm"},
        {564, "dunoop"},      {565, "duudesc"},     {566, "dumaptypes"},  {571, "ducollist"},
        {572, "setstop2"},    {575, "dulibdflt"},   {576, "dudsdflt"},    {577, "dualloccols"},
        {578, "duprep"},      {580, "dunoop"},      {581, "dunoop"},      {584, "dulitcol"},
        {585, "dulitdate"},   {586, "dulittime"},   {587, "dulitdttm"},   {589, "dumatchconn"},
        {590, "duclnam"},     {591, "dudjqtb"},     {592, "dunoop"},      {593, "dukeepcmt"},
        {594, "duexist"},     {595, "dugensel"},    {596, "dutblhook"},   {597, "duipfnc"},
        {598, "duyotini"},    {599, "duyotopn"},    {600, "duyotcls"},    {601, "duyotfree"},
        {602, "duyoeinf"},    {603, "dugtkey"},     {605, "ducolbufsz"},  {607, "duyotmod"},
        {608, "durnmm"},      {610, "dutmpddl"},    {611, "dulitnone"},   {612, "dulitnone"},
        {613, "dulitnone"},   {619, "duoptops"},    {620, "duenosup"},    {623, "ducommit"},
        {645, "duyotget"},
    };
    // Built once on first call and returned by reference, so every test compares against the same
    // map.
    return slots;
}

// Operations that are built; every other entry of the map must still refuse.
const std::set<std::string> k_built = {
    "dushutdown", "duconnect", "dudisconnect", "dulibpar", "dudspar", "duinit", "duterm", "dulibdflt", "dudsdflt",
    "dunoop", "duenosup", "duwhrnone", "dulitnone",
    "duqmem", "duodbccat", "dugtkey", "duqidx", "dufmidx", "dudxset",
    "duoptops", "durollback", "dusqlhook", "ducollist", "setstop2",
    "duforc", "duins", "duexec", "duexist", "dudelm", "durnmm", "duoutcols", "ducolbufsz", "duoload", "dutmpddl",
    "dukeepcmt",
    "duoptops",
    "ducommit", "dumatchconn", "dugetdsn", "dugensel", "dutblhook",
    "dulibinfo", "dufreeinfo", "yoeinfs", "yoeinfr", "dugetinfo",
    "duopen", "duclose", "duqualtbl", "dubldsel", "duprep",
    "duudesc", "ducolname", "duclnam", "dualloccols", "dudesc", "dumaptypes", "dudesct",
    "dugbfie", "dufreebuf", "dugeti", "duget", "dugett",
    "duwhrdate", "duwhrtime", "duwhrdttm", "duwhrcol", "duwhrctype", "duwhrnstr", "duwhrnum",
    "dulitcol", "dulitdate", "dulittime", "dulitdttm", "dudjqtb", "duipfnc",
    "duyotini", "duyotopn", "duyotcls", "duyotfree", "duyoeinf", "duyotmod", "duyotget",
    "duupd", "dudel",
};

// A distinctive non-null pointer that no operation has; a cell still holding it after the store
// was never written. It is only compared, never called.
const void* sentinel() { return reinterpret_cast<const void*>(0x5E57'1E15'5E57'1E15ull); }

// emplace returns false for a slot already seen, catching a slot listed twice; comparing the whole
// map then fails on a missing slot, an extra slot or a wrong operation name.
TEST(SlotMap, TableMatchesTheSlotListAndEachSlotOnce) {
    std::map<int, std::string> got;
    for (const slot_map_entry& e : driver_slot_map()) {
        // Each entry is also checked for a null function pointer, which a slot would otherwise
        // hand the host.
        EXPECT_TRUE(got.emplace(e.slot, e.operation).second) << "slot " << e.slot << " listed twice";
        EXPECT_NE(e.entry, nullptr) << "slot " << e.slot;
    }
    EXPECT_EQ(got, expected_slots());
}

// Entries are grouped by operation name and counted as distinct addresses: one for the shared
// fixed answers, two for dudesct.
TEST(SlotMap, SlotsSharingAnOperationShareItsEntryExceptTheTwoDescribeEnds) {
    std::map<std::string, std::set<const void*>> entries;
    for (const slot_map_entry& e : driver_slot_map()) entries[e.operation].insert(e.entry);
    EXPECT_EQ(entries["duwhrnone"].size(), 1u);
    EXPECT_EQ(entries["dulitnone"].size(), 1u);
    EXPECT_EQ(entries["dunoop"].size(), 1u);
    EXPECT_EQ(entries["dudesct"].size(), 2u);  // they answer a failed close differently
}

TEST(SlotMap, StoreFillsListedSlotsAndLeavesEveryOtherCell) {
    dbms_vector vector;
    // Every cell is primed with the sentinel before the store, so an untouched cell can be told
    // from one written with null.
    for (int n = 0; n < DBMS_VECTOR_SLOTS; ++n) vector.set_slot(n, sentinel());
    store_driver_operations(&vector);

    std::map<int, const void*> entry_of;
    // Maps slot to entry from the driver's own table, checked against the independently written
    // list below.
    for (const slot_map_entry& e : driver_slot_map()) entry_of[e.slot] = e.entry;
    for (int n = 0; n < DBMS_VECTOR_SLOTS; ++n) {
        // A slot in the expected list must hold exactly the table's entry; every other slot must
        // still hold the sentinel.
        if (expected_slots().count(n)) EXPECT_EQ(vector.slot(n), entry_of[n]) << "slot " << n;
        else EXPECT_EQ(vector.slot(n), sentinel()) << "slot " << n << " must keep DRAVELLO's value";
    }
}

TEST(SlotMap, FixedAnswersAndEveryOperationBuilt) {
    // dunoop answers 0, duenosup answers X_ENOSUP, and the two "none" operations answer 256.
    EXPECT_EQ(dunoop(), 0);
    EXPECT_EQ(duenosup(), X_ENOSUP);
    EXPECT_EQ(duwhrnone(), 256);
    literal_buffer buffer{};
    // A nonzero starting length, so a length of 0 afterwards shows dulitnone wrote it.
    buffer.length = 5;
    EXPECT_EQ(dulitnone(nullptr, 0, &buffer, nullptr), 256);
    EXPECT_EQ(buffer.length, 0);

    // No slot is left to an operation that only answers "not supported".
    for (const slot_map_entry& e : driver_slot_map())
        EXPECT_TRUE(k_built.count(e.operation)) << e.operation << " in slot " << e.slot;
}

}  // namespace
