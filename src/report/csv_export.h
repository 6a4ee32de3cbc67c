// The calls and the transfers as CSV files (RFC 4180) for spreadsheets: a header row, then one
// row per call or per transfer, texts converted from code page 437 to UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "base/text_writer.h"
#include "report/exports.h"

namespace korven {

/// A field as RFC 4180 writes it: quoted, with its quotes doubled, when it holds a quote, a comma,
/// a carriage return or a line feed; as it stands otherwise.
std::string csv_field(std::string_view text);

/// The header row of the calls file.
void write_calls_header(text_writer& file);
/// The row of one call: date (ISO, or as logged when it cannot be read), connect time, phone,
/// system name, online seconds, online time, cost with two decimals, downloads, uploads.
void write_call_row(text_writer& file, const completed_call& call);

/// The header row of the transfers file.
void write_transfers_header(text_writer& file);
/// One row per transfer of the call, downloads first: the call's date and connect time, system,
/// direction, protocol, file name, characters per second.
void write_transfer_rows(text_writer& file, const completed_call& call);

}  // namespace korven
