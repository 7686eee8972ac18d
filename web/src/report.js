// Reads d88info's report leniently: lines are known by their label, and a
// line the page does not know is kept as it is, so that new lines in the
// report show up without a change here.
//
//   image: demo.d88            <- the image's lines
//   size: 2172896 bytes
//
//   disk 0                     <- a disk's block, up to the next blank line
//     name: "DISK A"
//     signature: yes, disk A
//     cuts:
//       PROG   complete, 22528 bytes
//       MUS08  short, 512 of 2048 bytes, then zero: track 91 ...
//       DATA   missing, no file: its first sector, ... can't be read

const labelled = /^(\s*)([A-Za-z][A-Za-z0-9 _-]*):(?: (.*))?$/;
const diskTitle = /^disk (\d+)$/;
const cutLine = /^\s+(\S+)\s+(\S.*)$/;

const addressIn = /track (\d+) C (\d+) H (\d+) R (\d+) N (\d+)/;

// The sector a short cut breaks off at, or a missing one starts at.
function addressOf(text) {
  const match = addressIn.exec(text);
  if (!match) return undefined;
  const [track, c, h, r, n] = match.slice(1).map(Number);
  return { track, c, h, r, n };
}

function verdictOf(text) {
  const short = /^short, (\d+) of (\d+) bytes/.exec(text);
  if (short) return { verdict: 'short', got: Number(short[1]), want: Number(short[2]), at: addressOf(text) };
  if (/^missing,/.test(text)) return { verdict: 'missing', at: addressOf(text) };
  const complete = /^complete, (\d+) bytes/.exec(text);
  if (complete) return { verdict: 'complete', want: Number(complete[1]) };
  return { verdict: 'other' };
}

// Each entry of lines is { key, value, indent } for a labelled line or
// { text } for any other; a disk's cuts, when it lists them, are also
// { name, text, verdict, got, want, at } in its cuts, at being the sector
// { track, c, h, r, n } where a short cut breaks off or a missing one
// starts.
export function parseReport(text) {
  const report = { lines: [], disks: [] };
  let block = report;
  let inCuts = false;
  let cutsIndent = 0;
  for (const line of text.split('\n')) {
    if (line.trim() === '') {
      block = report;
      inCuts = false;
      continue;
    }
    const title = diskTitle.exec(line);
    if (title) {
      block = { index: Number(title[1]), lines: [], cuts: null };
      report.disks.push(block);
      inCuts = false;
      continue;
    }
    const indent = line.length - line.trimStart().length;
    if (inCuts && indent > cutsIndent) {
      const cut = cutLine.exec(line);
      if (cut) {
        block.cuts.push({ name: cut[1], text: cut[2], ...verdictOf(cut[2]) });
        continue;
      }
    }
    inCuts = false;
    const entry = labelled.exec(line);
    if (!entry) {
      block.lines.push({ text: line });
      continue;
    }
    const key = entry[2];
    const value = entry[3] ?? '';
    block.lines.push({ key, value, indent });
    if (key === 'cuts' && block !== report && value === '') {
      block.cuts = [];
      inCuts = true;
      cutsIndent = indent;
    }
  }
  return report;
}

// The value of the first line with this label, or undefined.
export function valueOf(block, key) {
  const line = block.lines.find((l) => l.key === key);
  return line ? line.value : undefined;
}

// The letter a disk's signature line gives, or null when it has none.
export function signatureLetter(disk) {
  const match = /^yes, disk (\S+)/.exec(valueOf(disk, 'signature') ?? '');
  return match ? match[1] : null;
}
