// The blocks' notes taken in order, and what they say once the input is
// read.
#include <algorithm>
#include <cstdio>

#include "report/engine/reader_run.h"

namespace veskar::report {

namespace {

// Caller holds the run's lock. The first call shows the line at once, since next_progress starts
// at 0; after that it waits for another 32 MiB.
void show_progress(Run& run) {
  const Source& source = run.source;
  Notes& notes = run.notes;
  // The last block is usually short, so taken blocks times the block size can pass the size; the
  // minimum keeps the share at 100% or less.
  std::int64_t done = source.size < 0
                          ? run.schedule.streamed
                          : std::min(source.size, notes.taken * static_cast<std::int64_t>(source.block_size));
  if (!source.progress || done < notes.next_progress) return;
  const char* name = source.input.name.c_str();
  long long mib = done >> 20;
  // Also keeps an empty file, of size 0, from a division by zero.
  if (source.size > 0) {
    std::fprintf(stderr, "\rveskar-report: reading %s: %lld of %lld MiB (%d%%)\033[K", name, mib,
                 static_cast<long long>(source.size >> 20), static_cast<int>(done * 100 / source.size));
  } else {
    std::fprintf(stderr, "\rveskar-report: reading %s: %lld MiB\033[K", name, mib);
  }
  std::fflush(stderr);
  notes.progress_shown = true;
  notes.next_progress = done + kProgressStep;
}

// The skipped pieces that note names, as far as the limit lets them be.
void name_skips(Run& run, const BlockNote& note) {
  Reporting& reporting = run.reporting;
  for (int i = 0; i < note.named && reporting.reported < reporting.limit; ++i) {
    const Skip& skip = note.skips[static_cast<std::size_t>(i)];
    std::int64_t line = run.notes.counts.lines + skip.line;
    if (line == run.notes.last_named_line) continue;  // named by the block before, where the line began
    run.notes.last_named_line = line;
    reporting.reported += 1;
    // Kept until report_notes, as other blocks are still being read here.
    run.notes.messages.push_back(run.source.input.name + ":" + std::to_string(line + 1) + ": skipped, " + skip.reason);
  }
}

void tell(const Reporting& reporting, const std::string& message) {
  if (reporting.messages != nullptr) std::fprintf(reporting.messages, "veskar-report: %s\n", message.c_str());
}

}  // namespace

void take_notes(Run& run) {
  Notes& notes = run.notes;
  // Stops at the first block not yet scanned, even when later ones are; a later call goes on from
  // there.
  for (BlockState* at;
       notes.taken < std::min(run.schedule.blocks, notes.end_block) && (at = &state_of(run, notes.taken))->note;
       notes.taken += 1) {
    const BlockNote& note = *at->note;
    name_skips(run, note);
    at->first_line = notes.counts.lines;
    // A line that began in the block before counts once.
    bool counted = note.first_skip_line >= 0 && notes.counts.lines + note.first_skip_line == notes.last_skipped_line;
    if (note.last_skip_line >= 0) notes.last_skipped_line = notes.counts.lines + note.last_skip_line;
    notes.counts.lines += note.lines;
    notes.counts.records += note.records;
    notes.counts.skipped += note.skipped - (counted ? 1 : 0);
    notes.log_lines += note.log_lines;
    // A block with no bytes of its own leaves -1, and the earlier answer stands.
    if (note.last_is_line_feed >= 0) notes.last_is_line_feed = note.last_is_line_feed;
    if (note.end_mark >= 0) {
      notes.end_mark = note.end_mark;
      // The loop's own step then makes taken equal to this, which ends it.
      notes.end_block = notes.taken + 1;
    }
    // Blocks states.size() apart share a state; a note left here would be taken again as the later
    // block's.
    at->note.reset();
  }
  show_progress(run);
}

void report_notes(Run& run, ReadCounts& counts) {
  const Source& source = run.source;
  const Notes& notes = run.notes;
  for (const std::string& message : notes.messages) tell(run.reporting, message);
  if (notes.end_mark >= 0 && !only_padding(run, notes.end_mark)) {
    // A file's bytes after the mark are known; a pipe is not read to its
    // end, which may never come.
    std::string mark = source.input.name + ": an end mark (Ctrl-Z) at offset " + std::to_string(notes.end_mark);
    // A size of 1000 with the mark at offset 899 leaves 100 bytes.
    std::int64_t unread = (source.size >= 0 ? source.size : run.schedule.streamed) - notes.end_mark - 1;
    counts.unread += std::max<std::int64_t>(unread, 1);
    if (source.size < 0) {
      tell(run.reporting, mark + " ends the data; what follows it was not read");
    } else {
      tell(run.reporting, mark + " ends the data; the " + std::to_string(unread) +
                              (unread == 1 ? " byte after it was not read" : " bytes after it were not read"));
    }
  }
  // A few log lines among many records stay unmentioned; 3 of them and no record do not.
  if (notes.log_lines > 0 && notes.log_lines >= notes.counts.records)
    tell(run.reporting,
         source.input.name + " looks like the usage log (lines of veskar.log); the usage data file is veskar.dat");
  // A last line without its line end still counts: two lines with one line feed between them give
  // 1 + 1. An empty input leaves -1 and adds nothing.
  counts.lines += notes.counts.lines + (notes.last_is_line_feed == 0 ? 1 : 0);
  counts.records += notes.counts.records;
  counts.skipped += notes.counts.skipped;
}

}  // namespace veskar::report
