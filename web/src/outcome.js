// What the page makes of an image's run: d88info's report read, the
// cutter's messages decoded, each file with the verdict of its cut, and
// the few sentences the page says of it all. Plain functions of what the
// worker sent and of the page's words (i18n.js); page.js puts them on the
// page.
import { parseReport, signatureLetter, valueOf } from './report.js';

// The cutter writes its Japanese messages in Shift_JIS; d88info writes
// ASCII and the image's name as it was given, in UTF-8.
const shiftJis = new TextDecoder('shift_jis');
const utf8 = new TextDecoder('utf-8');

// The zip is named after the image: demo.d88 gives demo.zip.
export function zipName(imageName) {
  const base = imageName.replace(/\.[^.]*$/, '');
  return `${base === '' ? imageName : base}.zip`;
}

// A file's name as the page shows it: control characters and the
// backslash as \xNN, the notation d88info writes a disk's name in, so that
// no name can break a line or pass for another; all else as it is.
export function printableName(name) {
  return name.replace(
    /[\x00-\x1f\x7f-\x9f\\]/g,
    (c) => `\\x${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`,
  );
}

function numberIn(text) {
  const match = /^(\d+)/.exec(text ?? '');
  return match ? Number(match[1]) : undefined;
}

function decodeLines(lines, decoder) {
  return lines.map((line) => ({ stream: line.stream, text: decoder.decode(line.bytes) }));
}

// Every disk A is cut in turn and a later one's files replace the
// earlier's, so a file's verdict is that of the last disk that wrote it.
// Yields the cuts that wrote a file and those that wrote none, by name,
// and the order the names first came in.
function verdictsByFile(report) {
  const written = new Map();
  const missing = new Map();
  const order = [];
  for (const disk of report.disks) {
    if (signatureLetter(disk) !== 'A' || !disk.cuts) continue;
    for (const cut of disk.cuts) {
      if (!order.includes(cut.name)) order.push(cut.name);
      if (cut.verdict === 'missing') {
        if (!written.has(cut.name)) missing.set(cut.name, cut);
      } else {
        written.set(cut.name, cut);
        missing.delete(cut.name);
      }
    }
  }
  return { written, missing, order };
}

// Puts what the worker sent together: the report read, the messages
// decoded, and for each file how its cut read. The files keep their bytes;
// rows are the files table, in the order of the cuts, with a row of its
// own for each cut that wrote no file. d88info knows the image by the name
// the worker gave it; the report names it by its own, imageName.
export function understand(message, imageName) {
  const reportLines = decodeLines(message.report.lines, utf8);
  const given = `image: ${message.imageName}`;
  const reportText = reportLines
    .filter((l) => l.stream === 'out')
    .map((l) => (l.text === given ? `image: ${printableName(imageName)}` : l.text))
    .join('\n');
  const reportErrors = reportLines.filter((l) => l.stream === 'err').map((l) => l.text);
  const report = parseReport(reportText);

  const { written, missing, order } = verdictsByFile(report);
  const files = message.files.map((file) => ({ name: file.name, bytes: file.bytes, cut: written.get(file.name) }));
  const rank = (name) => {
    const i = order.indexOf(name);
    return i < 0 ? order.length : i;
  };
  const rows = [
    ...files.map((file) => ({ name: file.name, file, cut: file.cut })),
    ...[...missing.values()]
      .filter((cut) => !files.some((f) => f.name === cut.name))
      .map((cut) => ({ name: cut.name, file: null, cut })),
  ].sort((a, b) => rank(a.name) - rank(b.name));

  return {
    report,
    reportText,
    reportErrors,
    reportStatus: message.report.status,
    messages: decodeLines(message.cutter.lines, shiftJis),
    cutterStatus: message.cutter.status,
    runtimeMessages: [...message.report.runtimeMessages, ...message.cutter.runtimeMessages],
    files,
    rows,
  };
}

function saysNotD88(report) {
  const lines = [report, ...report.disks].flatMap((block) => block.lines);
  return lines.some((l) => /not a D88 image/i.test(l.text ?? `${l.key}: ${l.value}`));
}

// What the page says of the image in a sentence or three, in the words t
// gives, and how good the news is: good, warn or bad.
export function summaryOf(outcome, t) {
  const { report, rows, files } = outcome;
  const imageSize = numberIn(valueOf(report, 'size'));
  const diskCount = numberIn(valueOf(report, 'disks')) ?? report.disks.length;
  if (report.lines.length === 0 && report.disks.length === 0) {
    return { tone: 'bad', sentences: [t.unreadable] };
  }
  if (imageSize === 0) return { tone: 'bad', sentences: [t.empty] };
  if (diskCount === 0 || saysNotD88(report)) return { tone: 'bad', sentences: [t.notD88] };
  // A file of some other kind still gives a "disk" of whatever its first
  // bytes say, but no track of it can be found.
  if (report.disks.length > 0 && report.disks.every((d) => numberIn(valueOf(d, 'tracks')) === 0)) {
    return { tone: 'bad', sentences: [t.noTracks] };
  }
  const letters = report.disks.map(signatureLetter).filter((l) => l !== null);
  if (letters.length === 0) return { tone: 'bad', sentences: [t.noSoftware(diskCount)] };
  if (!letters.includes('A') && files.length === 0) {
    return { tone: 'warn', sentences: [t.notA([...new Set(letters)].join(', '))] };
  }
  const sentences = [t.filesCut(files.length)];
  const short = rows.filter((r) => r.file && r.cut?.verdict === 'short').length;
  const missing = rows.filter((r) => !r.file).length;
  if (short > 0) sentences.push(t.someShort(short));
  if (missing > 0) sentences.push(t.someMissing(missing));
  let tone = short > 0 || missing > 0 ? 'warn' : 'good';
  if (files.length === 0) tone = 'bad';
  return { tone, sentences };
}

// A row's verdict as the files table says it: the verdict, and where
// the cut breaks off or the missing file starts when d88info says so.
export function stateText(row, t) {
  const at = row.cut?.at;
  if (!row.file) return [t.missing, at && t.missingAt(at)];
  if (!row.cut) return [''];
  if (row.cut.verdict === 'complete') return [t.complete];
  if (row.cut.verdict === 'short') return [t.short(row.cut.got, row.cut.want), at && t.shortAt(at)];
  return [row.cut.text];
}

// A disk in a few words, for its collapsed heading: its letter, and how
// many of its cuts read complete, short and missing.
export function diskGist(disk, t) {
  const cuts = disk.cuts ?? [];
  const letter = signatureLetter(disk);
  const gist = [letter ? t.diskLetter(letter) : t.noSignature];
  for (const verdict of ['complete', 'short', 'missing']) {
    const n = cuts.filter((c) => c.verdict === verdict).length;
    if (n > 0) gist.push(t.verdictCount(n, t.verdicts[verdict]));
  }
  return t.gist(gist);
}
