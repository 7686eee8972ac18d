// What the page makes of a run, tested on messages as the worker sends
// them: which verdict each file gets, which rows the files table has, and
// what the summary says.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { texts } from '../src/i18n.js';
import { diskGist, printableName, stateText, summaryOf, understand, zipName } from '../src/outcome.js';

const encoder = new TextEncoder();

// Lines as the worker collects them: raw bytes, each with its stream.
const linesOf = (stream, text) => text.split('\n').map((line) => ({ stream, bytes: encoder.encode(line) }));

function messageOf(reportText, { files = [], cutterLines = [], reportErr = '' } = {}) {
  return {
    imageName: 'image.d88',
    report: {
      status: 0,
      lines: [...linesOf('out', reportText), ...(reportErr ? linesOf('err', reportErr) : [])],
      runtimeMessages: [],
    },
    cutter: { status: 0, lines: cutterLines, runtimeMessages: [] },
    files: files.map((name) => ({ name, bytes: new Uint8Array(4) })),
  };
}

const disk = (index, letter, cuts) =>
  [
    `disk ${index}`,
    '  tracks: 154 present (154 in the track table)',
    `  signature: ${letter ? `yes, disk ${letter}` : 'no'}`,
    ...(cuts ? ['  cuts:', ...cuts.map((c) => `    ${c}`)] : ['  cuts: none, only disk A is cut']),
  ].join('\n');

const reportOf = (...disks) =>
  [`image: image.d88\nsize: 4096 bytes\ndisks: ${disks.length}`, ...disks].join('\n\n').concat('\n');

// Two disks A: the second writes PROG, which the first could not, and
// writes no DATA, so the first one's short DATA stays.
const twoDisksA = reportOf(
  disk(0, 'A', [
    "PROG   missing, no file: its first sector, track 150 C 75 H 0 R 1 N 1, can't be read",
    'DATA   short, 256 of 4096 bytes, then zero: track 20 C 10 H 0 R 3 N 1 is missing or short',
    "MUS00  missing, no file: its first sector, track 21 C 10 H 1 R 5 N 1, can't be read",
  ]),
  disk(1, 'A', [
    'PROG   complete, 22528 bytes',
    "DATA   missing, no file: its first sector, track 20 C 10 H 0 R 1 N 1, can't be read",
    "MUS00  missing, no file: its first sector, track 21 C 10 H 1 R 5 N 1, can't be read",
  ]),
  disk(2, 'B', null),
);

test("a file's verdict is that of the last disk A that wrote it; a cut that wrote nothing has a row", () => {
  // The folder lists the files in its own order; the table goes by the cuts.
  const outcome = understand(messageOf(twoDisksA, { files: ['STRAY', 'DATA', 'PROG'] }), 'two.d88');
  assert.deepEqual(
    outcome.rows.map((r) => [r.name, r.file !== null, r.cut?.verdict]),
    [
      ['PROG', true, 'complete'],
      ['DATA', true, 'short'],
      ['MUS00', false, 'missing'],
      ['STRAY', true, undefined],
    ],
  );
  assert.deepEqual(
    outcome.rows.map((r) => stateText(r, texts.en)),
    [
      ['complete'],
      ['short: 256 of 4,096 bytes read, then zero', 'breaks off at track 20 C 10 H 0 R 3 N 1, missing or short'],
      ["not cut: its first sector can't be read", 'track 21 C 10 H 1 R 5 N 1'],
      [''],
    ],
  );
  assert.deepEqual(stateText(outcome.rows[1], texts.ja), [
    texts.ja.short(256, 4096),
    'トラック 20 C 10 H 0 R 3 N 1 が欠落または短いため途切れています',
  ]);
  assert.deepEqual(
    outcome.report.disks.map((d) => diskGist(d, texts.en)),
    [' (disk A, 1 short, 2 missing)', ' (disk A, 1 complete, 2 missing)', ' (disk B)'],
  );
  assert.deepEqual(summaryOf(outcome, texts.en), {
    tone: 'warn',
    sentences: [texts.en.filesCut(3), texts.en.someShort(1), texts.en.someMissing(1)],
  });
});

test("the cutter's messages are Shift_JIS; d88info's standard error is kept apart from its report", () => {
  const recognised = Uint8Array.from([...encoder.encode('Disk A '), 0x82, 0xf0, 0x94, 0x46, 0x8e, 0xaf]);
  const outcome = understand(
    messageOf(reportOf(disk(0, 'A', ['PROG   complete, 22528 bytes'])), {
      files: ['PROG'],
      cutterLines: [
        { stream: 'out', bytes: recognised },
        { stream: 'err', bytes: encoder.encode('warning: something') },
      ],
      reportErr: 'd88info: cannot read',
    }),
    'x.d88',
  );
  assert.deepEqual(outcome.messages, [
    { stream: 'out', text: 'Disk A を認識' },
    { stream: 'err', text: 'warning: something' },
  ]);
  assert.deepEqual(outcome.reportErrors, ['d88info: cannot read']);
  assert.ok(!outcome.reportText.includes('cannot read'));
});

test('the summary names what is wrong with the image first', () => {
  const en = texts.en;
  const tracksNone = 'disk 0\n  tracks: 0 present (0 in the track table)\n  signature: no\n';
  for (const [what, report, files, tone, sentences] of [
    ['nothing said', '', [], 'bad', [en.unreadable]],
    ['an empty file', 'image: e.d88\nsize: 0 bytes\ndisks: 0\n', [], 'bad', [en.empty]],
    ['no disk', 'image: e.d88\nsize: 100 bytes\ndisks: 0\n', [], 'bad', [en.notD88]],
    ['said not D88', 'image: e.txt\nsize: 100 bytes\nnot a D88 image\n', [], 'bad', [en.notD88]],
    ['no track', `image: e.txt\nsize: 100 bytes\ndisks: 1\n\n${tracksNone}`, [], 'bad', [en.noTracks]],
    ['no signature', reportOf(disk(0, null, null), disk(1, null, null)), [], 'bad', [en.noSoftware(2)]],
    ['disk B only', reportOf(disk(0, 'B', null)), [], 'warn', [en.notA('B')]],
    ['all complete', reportOf(disk(0, 'A', ['PROG   complete, 22528 bytes'])), ['PROG'], 'good', [en.filesCut(1)]],
    [
      'nothing written from disk A',
      reportOf(disk(0, 'A', ["PROG   missing, no file: its first sector, track 150 C 75 H 0 R 1 N 1, can't be read"])),
      [],
      'bad',
      [en.filesCut(0), en.someMissing(1)],
    ],
  ]) {
    assert.deepEqual(summaryOf(understand(messageOf(report, { files }), 'x.d88'), en), { tone, sentences }, what);
  }
});

test('the zip is named after the image', () => {
  for (const [image, zip] of [
    ['demo.d88', 'demo.zip'],
    ['game.disk1.d88', 'game.disk1.zip'],
    ['noext', 'noext.zip'],
    ['.d88', '.d88.zip'],
  ]) {
    assert.equal(zipName(image), zip, image);
  }
});

test("the report names the image by its file's name, with control characters escaped", () => {
  const forged = 'a\nsize: 0 bytes\\\x1b[2J\u0085日本.d88';
  const shown = 'a\\x0Asize: 0 bytes\\x5C\\x1B[2J\\x85日本.d88';
  assert.equal(printableName(forged), shown);
  assert.equal(printableName('DISK A (1).d88'), 'DISK A (1).d88');
  const outcome = understand(messageOf(reportOf(disk(0, 'B', null))), forged);
  assert.deepEqual(outcome.report.lines.slice(0, 2), [
    { key: 'image', value: shown, indent: 0 },
    { key: 'size', value: '4096 bytes', indent: 0 },
  ]);
  assert.ok(outcome.reportText.startsWith(`image: ${shown}\nsize: 4096 bytes\n`));
});
