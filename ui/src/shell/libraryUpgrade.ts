// A library upgrade step that could not be done: it is written to the log with
// SQLite's error at every start that tries it, and the user hears of it once
// per start, whatever the number of failing steps. The rest of the interface
// works on as before.
import type { SchemaReport } from '../data/schema';
import { logError } from '../common/logger';
import { addToast } from '../common/toastStore';

export function reportSchemaFailures(report: SchemaReport): void {
  const failed = report.failedSteps;
  if (failed.length === 0) return;
  for (const step of failed) {
    logError(`[db] upgrade step ${step.version} could not rebuild ${step.table}: ${step.error}`);
  }
  const tables = [...new Set(failed.map((step) => step.table))].join(', ');
  // The translation tables hold no text for this notice, so it is English in
  // every language.
  addToast(
    `Part of the library could not be upgraded (${tables}). Everything else works; the upgrade is tried again at the next start.`,
    'error',
  );
}
