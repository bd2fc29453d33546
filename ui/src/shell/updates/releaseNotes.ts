// The release notes of an offer, read line by line: headings, list items and
// paragraphs, with bold runs. Nothing else is Markdown here; every other
// character shows as written.
export type NotesBlock =
  | { kind: 'heading'; level: 1 | 2 | 3; text: string }
  | { kind: 'list'; items: string[] }
  | { kind: 'paragraph'; text: string };

export function readReleaseNotes(notes: string): NotesBlock[] {
  const blocks: NotesBlock[] = [];
  let list: string[] | null = null;
  for (const raw of notes.replace(/\r\n/g, '\n').split('\n')) {
    const line = raw.trim();
    if (line === '') {
      list = null;
      continue;
    }
    const heading = /^(#{1,3}) /.exec(line);
    if (heading) {
      list = null;
      blocks.push({ kind: 'heading', level: heading[1].length as 1 | 2 | 3, text: line.slice(heading[0].length) });
    } else if (line.startsWith('- ') || line.startsWith('* ')) {
      if (list === null) {
        list = [];
        blocks.push({ kind: 'list', items: list });
      }
      list.push(line.slice(2));
    } else {
      list = null;
      blocks.push({ kind: 'paragraph', text: line });
    }
  }
  return blocks;
}

/** A line cut into plain and bold runs: `**x**` and `__x__`, shortest match. */
export function boldRuns(line: string): { text: string; bold: boolean }[] {
  const runs: { text: string; bold: boolean }[] = [];
  const pattern = /\*\*(.+?)\*\*|__(.+?)__/g;
  let at = 0;
  for (let match = pattern.exec(line); match; match = pattern.exec(line)) {
    if (match.index > at) runs.push({ text: line.slice(at, match.index), bold: false });
    runs.push({ text: match[1] ?? match[2], bold: true });
    at = match.index + match[0].length;
  }
  if (at < line.length) runs.push({ text: line.slice(at), bold: false });
  return runs;
}
