#include "report/rows.h"
namespace korven {
void top_tables_report(report_step, const report_input&) {}
}
