#include "report/rows.h"
namespace korven {
void json_export_report(report_step, const report_input&) {}
}
