// The slot map of the dbms_vector: slot, operation name, entry.
#include "engine/core/slot_map.h"

#include <cstring>

#include "engine/core/conn_settings.h"
#include "engine/core/connect.h"
#include "engine/core/engine_init.h"
#include "engine/core/fixed_answer_ops.h"
#include "engine/core/option_ops.h"
#include "engine/core/option_storage.h"
#include "engine/core/register_engine.h"
#include "engine/core/small_ops.h"
#include "engine/core/info_requests.h"
#include "engine/query/qualified_name.h"
#include "engine/query/select_prepare.h"
#include "engine/query/table_open.h"
#include "engine/query/result_describe.h"
#include "engine/query/table_describe.h"
#include "engine/query/cursor_ops.h"
#include "engine/query/read_buffers.h"
#include "engine/query/direct_exec.h"
#include "engine/query/output_columns.h"
#include "engine/query/output_create.h"
#include "engine/query/table_manage.h"
#include "engine/write/end_output.h"
#include "engine/write/row_insert.h"
#include "engine/query/where_passdown.h"
#include "engine/write/row_update.h"
#include "engine/query/threaded_read.h"
#include "engine/query/catalog_ops.h"

namespace {

#define OP(fn) reinterpret_cast<const void*>(&fn)

// Slot 547 and slot 558 both hold a dudesct; they differ in how a failed
// close is answered, so each has its own function.
constinit const slot_map_entry k_slot_map[] = {
    {8, "dushutdown", OP(dushutdown)},
    {21, "dugetinfo", OP(dugetinfo)},
    {139, "yoeinfs", OP(yoeinfs)},
    {140, "yoeinfr", OP(yoeinfr)},
    {361, "duwhrdate", OP(duwhrdate)},
    {362, "duwhrtime", OP(duwhrtime)},
    {363, "duwhrdttm", OP(duwhrdttm)},
    {364, "duwhrcol", OP(duwhrcol)},
    {365, "duwhrctype", OP(duwhrctype)},
    {366, "duwhrnstr", OP(duwhrnstr)},
    {368, "duwhrnum", OP(duwhrnum)},
    {369, "duwhrnone", OP(duwhrnone)},
    {370, "duwhrnone", OP(duwhrnone)},
    {371, "duwhrnone", OP(duwhrnone)},
    {517, "dulibpar", OP(dulibpar)},
    {518, "dudspar", OP(dudspar)},
    {519, "duinit", OP(duinit)},
    {520, "duterm", OP(duterm)},
    {521, "duconnect", OP(duconnect)},
    {522, "dudisconnect", OP(dudisconnect)},
    {524, "durollback", OP(durollback)},
    {525, "duexec", OP(duexec)},
    {528, "dudesc", OP(dudesc)},
    {529, "dugbfie", OP(dugbfie)},
    {530, "dugeti", OP(dugeti)},
    {531, "duget", OP(duget)},
    {532, "dugett", OP(dugett)},
    {533, "dufreebuf", OP(dufreebuf)},
    {538, "dugetdsn", OP(dugetdsn)},
    {539, "duoload", OP(duoload)},
    {540, "duins", OP(duins)},
    {541, "duupd", OP(duupd)},
    {542, "dudel", OP(dudel)},
    {543, "duforc", OP(duforc)},
    {544, "ducolname", OP(ducolname)},
    {545, "duoutcols", OP(duoutcols)},
    {546, "dudxset", OP(dudxset)},
    {547, "dudesct", OP(dudesct_report)},
    {548, "duopen", OP(duopen)},
    {549, "duclose", OP(duclose)},
    {550, "duqidx", OP(duqidx)},
    {551, "dufmidx", OP(dufmidx)},
    {552, "duqualtbl", OP(duqualtbl)},
    {553, "duqmem", OP(duqmem)},
    {554, "dubldsel", OP(dubldsel)},
    {555, "dusqlhook", OP(dusqlhook)},
    {556, "duodbccat", OP(duodbccat)},
    {557, "dunoop", OP(dunoop)},
    {558, "dudesct", OP(dudesct_closerr)},
    {561, "dulibinfo", OP(dulibinfo)},
    {562, "dufreeinfo", OP(dufreeinfo)},
    {563, "dudelm", OP(dudelm)},
    {564, "dunoop", OP(dunoop)},
    {565, "duudesc", OP(duudesc)},
    {566, "dumaptypes", OP(dumaptypes)},
    {571, "ducollist", OP(ducollist)},
    {572, "setstop2", OP(setstop2)},
    {575, "dulibdflt", OP(dulibdflt)},
    {576, "dudsdflt", OP(dudsdflt)},
    {577, "dualloccols", OP(dualloccols)},
    {578, "duprep", OP(duprep)},
    {580, "dunoop", OP(dunoop)},
    {581, "dunoop", OP(dunoop)},
    {584, "dulitcol", OP(dulitcol)},
    {585, "dulitdate", OP(dulitdate)},
    {586, "dulittime", OP(dulittime)},
    {587, "dulitdttm", OP(dulitdttm)},
    {589, "dumatchconn", OP(dumatchconn)},
    {590, "duclnam", OP(duclnam)},
    {591, "dudjqtb", OP(dudjqtb)},
    {592, "dunoop", OP(dunoop)},
    {593, "dukeepcmt", OP(dukeepcmt)},
    {594, "duexist", OP(duexist)},
    {595, "dugensel", OP(dugensel)},
    {596, "dutblhook", OP(dutblhook)},
    {597, "duipfnc", OP(duipfnc)},
    {598, "duyotini", OP(duyotini)},
    {599, "duyotopn", OP(duyotopn)},
    {600, "duyotcls", OP(duyotcls)},
    {601, "duyotfree", OP(duyotfree)},
    {602, "duyoeinf", OP(duyoeinf)},
    {603, "dugtkey", OP(dugtkey)},
    {605, "ducolbufsz", OP(ducolbufsz)},
    {607, "duyotmod", OP(duyotmod)},
    {608, "durnmm", OP(durnmm)},
    {610, "dutmpddl", OP(dutmpddl)},
    {611, "dulitnone", OP(dulitnone)},
    {612, "dulitnone", OP(dulitnone)},
    {613, "dulitnone", OP(dulitnone)},
    {619, "duoptops", OP(duoptops)},
    {620, "duenosup", OP(duenosup)},
    {623, "ducommit", OP(ducommit)},
    {645, "duyotget", OP(duyotget)},
};

#undef OP

}  // namespace

std::span<const slot_map_entry> driver_slot_map() { return k_slot_map; }

void store_driver_operations(dbms_vector* vector) {
    for (const slot_map_entry& e : k_slot_map) vector->set_slot(e.slot, e.entry);
}
