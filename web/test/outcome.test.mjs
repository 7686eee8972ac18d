// What the page makes of a run, tested on messages as the worker sends
// them: which verdict each file gets, which rows the files table has, what
// the summary says, and that every value of d88info's report has its
// words in both of the page's languages.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { cellsOf, legendOf, marksOnly, panelsOf, textOf } from '../src/diskmap.js';
import { texts } from '../src/i18n.js';
import {
  d88Name,
  diskFacts,
  diskGist,
  filesToPut,
  groupStreamSets,
  holdsStreamSet,
  imageFacts,
  isOtherContainer,
  printableName,
  putFolder,
  putName,
  putNames,
  stateText,
  streamFileName,
  summaryOf,
  understand,
  wholeOf,
  zipName,
} from '../src/outcome.js';
import { unzipSync, zipSync } from 'fflate';
import { address, assertValid, cellOf, cutOf, diskOf, documentOf, englishIn, imageOf, mapLegend, mapOf, messageOf, notDiskImageOf, schema } from './reports.mjs';

const { en, ja } = texts;

// Two disks A: the second writes PROG, which the first could not, and
// writes no DATA, so the first one's short DATA stays.
const twoDisksA = imageOf([
  diskOf(0, {
    letter: 'A',
    cuts: [
      cutOf('PROG', 'missing', { want: 22528, breaksAt: address(150, 1) }),
      cutOf('DATA', 'short', { want: 4096, got: 256, breaksAt: address(20, 3) }),
      cutOf('MUS00', 'missing', { breaksAt: address(21, 5) }),
    ],
  }),
  diskOf(1, {
    letter: 'A',
    cuts: [
      cutOf('PROG', 'complete', { want: 22528 }),
      cutOf('DATA', 'missing', { want: 4096, breaksAt: address(20, 1) }),
      cutOf('MUS00', 'missing', { breaksAt: address(21, 5) }),
    ],
  }),
  diskOf(2, { letter: 'B' }),
]);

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
    outcome.rows.map((r) => stateText(r, en)),
    [
      ['complete'],
      ['short: 256 of 4,096 bytes read, then zero', 'breaks off at track 20 C 10 H 0 R 3 N 1, missing or short'],
      ["not cut: its first sector can't be read", 'track 21 C 10 H 1 R 5 N 1'],
      [''],
    ],
  );
  assert.deepEqual(stateText(outcome.rows[1], ja), [ja.short(256, 4096), 'トラック 20 C 10 H 0 R 3 N 1 が欠落または短いため途切れています']);
  assert.deepEqual(
    outcome.image.disks.map((d) => diskGist(d, en)),
    [' (disk A, 1 short, 2 missing)', ' (disk A, 1 complete, 2 missing)', ' (disk B)'],
  );
  assert.deepEqual(summaryOf(outcome, en), {
    tone: 'warn',
    sentences: [
      '3 of 4 files cut.',
      en.fromDisks([0, 1]),
      'DATA could be read only in part; the rest is zero.',
      "MUS00 could not be cut: the first sector can't be read.",
    ],
  });
});

// d88info's verdict on a cut read from a table that does not match the
// file, and its mark, reach the page: the state, the summary, the map's
// cell and legend, in both languages.
test('a cut read from a table that does not match the file: complete, but said so; its sectors marked suspect', () => {
  const map = mapOf([{ track: 150, cells: [cellOf(1, { mark: '#', kind: 'suspect', cut: 'PROG' }), cellOf(2, { mark: 'P', kind: 'cut', cut: 'PROG' })] }]);
  const image = imageOf([
    diskOf(0, {
      letter: 'A',
      cuts: [cutOf('PROG', 'complete', { want: 22528, fromMismatchedTable: true }), cutOf('DATA', 'complete', { want: 4096 })],
      map,
    }),
  ]);
  const outcome = understand(messageOf(image, { files: ['PROG', 'DATA'] }), 'a.nfd');
  assert.deepEqual(
    outcome.rows.map((r) => stateText(r, en)),
    [['complete, but read from a table that does not match the file'], ['complete']],
  );
  assert.deepEqual(stateText(outcome.rows[0], ja), ['完全（ただしファイルと合わない表から読んだ）']);
  assert.deepEqual(summaryOf(outcome, en), {
    tone: 'warn',
    sentences: ['2 files cut.', 'From disk 0.', 'PROG was read from a table that does not match the file: its bytes can come from the wrong place.'],
  });
  assert.deepEqual(
    cellsOf(map.tracks[0], mapLegend).map((c) => [c.mark, c.kind, c.cut]),
    [
      ['#', 'suspect', 'PROG'],
      ['P', 'cut', 'PROG'],
    ],
  );
  assert.deepEqual(
    legendOf(map, mapLegend).map((e) => [e.kind, e.mark]),
    [
      ['cut', 'P'],
      ['suspect', '#'],
    ],
  );
  assert.equal(en.legend.suspect, 'suspect: read from a table that does not match the file');
  assert.equal(ja.legend.suspect, '疑わしい：ファイルと合わない表から読んだ');
  assert.deepEqual(cellsOf({ track: 151, marks: '#P' }, mapLegend).map((c) => c.kind), ['suspect', 'cut']);
});

test('PROG short on the first disk A and complete on the second is complete', () => {
  const shortThenComplete = imageOf([
    diskOf(0, { letter: 'A', cuts: [cutOf('PROG', 'short', { want: 22528, got: 256, breaksAt: address(150, 1) })] }),
    diskOf(1, { letter: 'A', cuts: [cutOf('PROG', 'complete', { want: 22528 })] }),
  ]);
  const outcome = understand(messageOf(shortThenComplete, { files: ['PROG'] }), 'two.d88');
  assert.deepEqual(
    outcome.rows.map((r) => [r.name, r.file !== null, r.cut?.verdict]),
    [['PROG', true, 'complete']],
  );
  assert.deepEqual(summaryOf(outcome, en), { tone: 'good', sentences: ['1 file cut.', 'From disk 1.'] });
});

test("the cutter's messages are Shift_JIS; d88info's standard error is kept", () => {
  const encoder = new TextEncoder();
  const recognised = Uint8Array.from([...encoder.encode('Disk A '), 0x82, 0xf0, 0x94, 0x46, 0x8e, 0xaf]);
  const outcome = understand(
    messageOf(imageOf([diskOf(0, { letter: 'A', cuts: [cutOf('PROG', 'complete')] })]), {
      files: ['PROG'],
      cutterLines: [
        { stream: 'out', bytes: recognised },
        { stream: 'err', bytes: encoder.encode('warning: something') },
      ],
      reportErr: ['d88info: cannot read'],
    }),
    'x.d88',
  );
  assert.deepEqual(outcome.messages, [
    { stream: 'out', text: 'Disk A を認識' },
    { stream: 'err', text: 'warning: something' },
  ]);
  assert.deepEqual(outcome.reportErrors, ['d88info: cannot read']);
});

test('the summary says what the report says, first what matters most, with the hint', () => {
  const diskA = (cuts) => diskOf(0, { letter: 'A', cuts });
  for (const [what, image, files, tone, sentences] of [
    ['no report', null, [], 'bad', [en.unreadable]],
    [
      'not opened',
      { path: 'image.d88', opened: false, error: { errno: 5, text: 'Input/output error' } },
      [],
      'bad',
      ['The image could not be read to its end: Input/output error.'],
    ],
    ['an empty file', notDiskImageOf('empty', null, 0), [], 'bad', ['This is not a D88 image: the file is empty.']],
    ['an image of a format not read', notDiskImageOf('notRead'), [], 'bad', ['This is not a D88 image: the cutter does not read MFI images.']],
    [
      'an archive',
      notDiskImageOf('archive'),
      [],
      'bad',
      ['This is not a D88 image: the cutter does not read ZIP archives: take the image out of the archive first.'],
    ],
    [
      'a raw image',
      notDiskImageOf('noTrackInFile', 'hdm', 1261568),
      [],
      'bad',
      [
        "This is not a D88 image: none of its first disk's track offsets lies inside the file.",
        'Its size, 1,261,568 bytes, is that of a raw 1.2 MB image (HDM: 77 cylinders, 2 sides, 8 sectors of 1024 bytes), but its first bytes make a D88 header, so it is read as D88.',
      ],
    ],
    [
      'no signature',
      imageOf([diskOf(0), diskOf(1, { why: { reason: 'otherBytes', sector: address(1, 1, 0), bytesRead: 128, firstBytesHex: '00', firstBytesShown: '\\x00', text: '' } })]),
      [],
      'bad',
      [
        en.noSoftware(2),
        'Disk 0: its identification sector, track 1 C 0 H 1 R 1 N 0, is missing.',
        'Disk 1: its identification sector, track 1 C 0 H 1 R 1 N 0, holds other bytes: "\\x00".',
      ],
    ],
    ['disk B only', imageOf([diskOf(0, { letter: 'B' })]), [], 'warn', [en.notA(['B'])]],
    [
      'a first disk of 100 bytes before disk A',
      imageOf([diskOf(0), diskOf(1, { letter: 'A', cuts: [cutOf('PROG', 'complete')] })], {
        oddFirstDisk: { reason: 'sizeBelowHeader', sizeField: 100, signatureDisk: 1, text: '' },
      }),
      ['PROG'],
      'warn',
      [
        '1 file cut.',
        'From disk 1.',
        "Read as a D88 image, as disk 1 carries the disk signature, though its first disk's size field is 100, less than one disk header (688 bytes).",
      ],
    ],
    ['all complete', imageOf([diskA([cutOf('PROG', 'complete')])]), ['PROG'], 'good', ['1 file cut.', 'From disk 0.']],
    [
      'a later disk A without PROG',
      imageOf([
        diskA([cutOf('PROG', 'complete'), cutOf('DATA', 'complete')]),
        diskOf(1, { letter: 'B' }),
        diskOf(2, { letter: 'A', cuts: [cutOf('PROG', 'missing', { breaksAt: address(150, 1) }), cutOf('DATA', 'complete')] }),
      ]),
      ['PROG', 'DATA'],
      'good',
      ['2 files cut.', "From disks 0 and 2: a later disk A's files replace the earlier's."],
    ],
    [
      'nothing written from disk A',
      imageOf([diskA([cutOf('PROG', 'missing', { breaksAt: address(150, 1) })])]),
      [],
      'bad',
      ['0 of 1 file cut.', "PROG could not be cut: the first sector can't be read."],
    ],
    [
      'cut off, and a list of disks that ends early',
      imageOf([diskA([cutOf('PROG', 'complete'), cutOf('DATA', 'complete')])], {
        cutOff: { disk: 0, missingBytes: 486448, text: '' },
        end: { reason: 'foundAgain', disk: 1, text: '' },
      }),
      ['PROG', 'DATA'],
      'warn',
      [
        '2 files cut.',
        'From disk 0.',
        'The file ends 486,448 bytes before the end of disk 0: only what lies before the cut is read.',
        'Disk 1 is an earlier disk again, as its size field is 0: the list of disks ends there.',
      ],
    ],
  ]) {
    const message = messageOf(image?.opened === false ? null : image, { files });
    if (image?.opened === false) message.report.image = image;
    assert.deepEqual(summaryOf(understand(message, 'x.d88'), en), { tone, sentences }, what);
  }
});

// Every value the schema lets d88info give, in all its kinds.
function enumOf(...path) {
  let node = schema.$defs;
  for (const key of path) node = node[key];
  return node.enum ?? node.oneOf.find((o) => o.enum)?.enum;
}

test("every value d88info can give has its Japanese words, and the page's English has them too", () => {
  const said = [];
  const say = (...texts) => said.push(...texts.flat());
  const outcomeOf = (image) => understand(messageOf(image), 'x.d88');
  for (const language of [en, ja]) {
    const found = [];
    const sayAll = (...texts) => found.push(...texts.flat().map((text) => [language === ja, text]));
    for (const verdict of schema.$defs.disk.properties.size.properties.verdict.enum) {
      const size = { verdict, nextDisk: 1086448, bytes: 100, text: '' };
      sayAll(diskFacts(diskOf(0, { letter: 'B', size }), language).map(([, v]) => v));
    }
    for (const [byte, name] of [[0x00, '2D'], [0x10, '2DD'], [0x20, '2HD'], [0x30, '1D'], [0x40, '1DD'], [0x99, 'unknown']]) {
      for (const protect of ['off', 'on', 'unknown']) {
        const disk = diskOf(0, { extra: { media: { byte, name }, writeProtect: { byte: 0x10, name: protect } } });
        sayAll(diskFacts(disk, language).map(([, v]) => v));
      }
    }
    const odd = diskOf(0, {
      extra: {
        header: { bytes: 672, trackEntries: 160 },
        tracks: { present: 80, inTable: 82, pastSize: 2 },
        geometry: { shapes: [{ tracks: 3, sectors: 16, sizeCode: null, sectorBytes: null }], unreached: 4, text: '', knownAs: null },
        notes: [{ kind: 'mediaDisagrees', text: '', mediaOfTracks: '2DD' }],
      },
    });
    sayAll(diskFacts(odd, language).map(([, v]) => v), diskFacts({ ...odd, headerRead: false }, language).map(([, v]) => v));
    for (const reason of schema.$defs.disk.properties.signature.properties.why.oneOf[1].properties.reason.enum) {
      const why = { reason, sector: address(1, 1, 0), bytesRead: 64, firstBytesHex: '0001', firstBytesShown: '\\x00\\x01', text: '' };
      sayAll(diskFacts(diskOf(0, { why }), language).map(([, v]) => v), summaryOf(outcomeOf(imageOf([diskOf(0, { why })])), language).sentences);
    }
    for (const reason of enumOf('notDiskImage', 'properties', 'reason')) {
      for (const hint of [null, ...schema.$defs.notDiskImage.properties.hint.oneOf[1].properties.format.enum]) {
        sayAll(summaryOf(outcomeOf(notDiskImageOf(reason, hint)), language).sentences);
      }
    }
    for (const reason of schema.$defs.image.properties.oddFirstDisk.oneOf[1].properties.reason.enum) {
      const image = imageOf([diskOf(0, { letter: 'A', cuts: [cutOf('PROG', 'complete')] })], {
        oddFirstDisk: { reason, sizeField: 100, signatureDisk: 0, text: '' },
      });
      sayAll(summaryOf(outcomeOf(image), language).sentences);
    }
    for (const reason of schema.$defs.image.properties.end.oneOf[1].properties.reason.enum) {
      const image = imageOf([diskOf(0, { letter: 'A', cuts: [cutOf('PROG', 'short', { got: 256, breaksAt: address(151, 1) })] })], {
        cutOff: { disk: 0, missingBytes: 10, text: '' },
        end: { reason, disk: 1, text: '' },
      });
      sayAll(summaryOf(outcomeOf(image), language).sentences, imageFacts(outcomeOf(image), language).map(([, v]) => v));
    }
    for (const verdict of enumOf('cut', 'properties', 'verdict')) {
      const outcome = outcomeOf(imageOf([diskOf(0, { letter: 'A', cuts: [cutOf('PROG', verdict, { got: 1, breaksAt: verdict === 'complete' ? null : address(150, 1) })] })]));
      sayAll(outcome.rows.flatMap((r) => stateText(r, language)).filter(Boolean), diskGist(outcome.image.disks[0], language));
    }
    const flags = ['FM', 'deleted data', 'status: ID CRC error', 'status: data CRC error', 'status: no address mark', 'status: no data mark', 'status 0x33', 'density 0x01', 'deleted mark 0x08', 'repeat', 'C H say track 9'];
    const kinds = enumOf('cellKind');
    for (const kind of kinds) {
      const cell = cellOf(1, { kind, flags, cut: 'PROG', idSector: true, reached: false });
      sayAll(language.tip(cell, { track: 0 }), language.legend[kind] ?? (kind === 'cut' ? 'PROG' : undefined));
    }
    sayAll(language.legendTracks, language.legendCut('PROG', address(150, 1)));
    const row = mapOf([{ track: 3, marks: 'PI.!~-*?' }]).tracks[0];
    sayAll(cellsOf(row, mapLegend).map((c) => language.tipOfMark(c, row)), language.mapMarksOnly);
    for (const container of enumOf('image', 'properties', 'container')) {
      sayAll(imageFacts(outcomeOf(imageOf([diskOf(0)], { container })), language).map(([, v]) => v));
    }
    for (const [isJapanese, text] of found) {
      assert.equal(typeof text, 'string', String(text));
      assert.ok(!/undefined|null|NaN|\[object/.test(text), text);
      if (isJapanese) say(text);
    }
  }
  const english = said.filter((text) => englishIn(text).length > 0);
  assert.deepEqual(english, [], 'English in the Japanese words');
});

test("another container's disk is held against the image it is read as, not the file", () => {
  const disk = diskOf(0, { letter: 'A', cuts: [] });
  assert.equal(wholeOf({ container: 'D88' }), 'file');
  assert.equal(wholeOf({ container: 'NFD r0' }), 'image');
  const sizeIn = (language, whole) => Object.fromEntries(diskFacts(disk, language, whole)).size;
  assert.equal(sizeIn(en, wholeOf({ container: 'NFD r0' })), '1,086,448 bytes (agrees with the end of the image)');
  assert.equal(sizeIn(ja, 'image'), '1,086,448 バイト（イメージの終わりと一致）');
  assert.equal(sizeIn(ja, 'file'), '1,086,448 バイト（ファイルの終わりと一致）');
});

test("a disk's facts in the page's words, its name decoded", () => {
  const disk = diskOf(0, { letter: 'A', cuts: [], nameHex: '836683428358834E8160' });
  assert.deepEqual(diskFacts(disk, en), [
    ['offset', '0'],
    ['size', '1,086,448 bytes (agrees with the end of the file)'],
    ['name', '"ディスク～"'],
    ['media', '0x20 (2HD)'],
    ['writeProtect', '0x00 (off)'],
    ['tracks', '154 present (154 in the track table)'],
    ['geometry', '2HD, 77 x 2 x 26 x 256, track 0 26 x 128 FM; 1 track of 26 sectors, N 0 (128 bytes); 153 tracks of 26 sectors, N 1 (256 bytes)'],
    ['signature', 'yes, disk A'],
  ]);
  assert.deepEqual(imageFacts(understand(messageOf(imageOf([disk])), 'a\nb.d88'), ja), [
    ['image', 'a\\x0Ab.d88'],
    ['size', '1,086,448 バイト'],
    ['container', 'D88'],
    ['disks', '1'],
  ]);
});

test('the map: rows by cylinder, the two sides side by side, every track drawn, cells of the kind d88info gives', () => {
  const map = mapOf([
    { track: 0, cells: [cellOf(1, { mark: '.' }), cellOf(2, { mark: 'I', kind: 'idSector' })] },
    { track: 1, cells: [cellOf(1, { mark: 'D', kind: 'cut', cut: 'DATA' }), cellOf(2, { mark: '!', kind: 'missing', cut: 'PROG' })] },
    { track: 2, absent: true, cells: [] },
    { track: 3, absent: true, cells: [cellOf(1, { mark: '!', kind: 'missing', cut: 'PROG' })] },
    {
      track: 4,
      cells: [
        cellOf(1, { mark: 'P', kind: 'cut', cut: 'PROG' }),
        cellOf(2, { mark: '~', kind: 'short', cut: 'PROG' }),
        cellOf(3, { mark: '-', kind: 'notReachedByCut', cut: 'PROG' }),
        cellOf(4, { mark: '*', kind: 'flagged' }),
        cellOf(5, { mark: '?', kind: 'notReached' }),
      ],
    },
  ]);
  assertValid(documentOf(imageOf([diskOf(0, { letter: 'A', cuts: [], map })])));
  // The page takes each cell's kind as d88info gives it.
  assert.deepEqual(
    map.tracks.flatMap((t) => cellsOf(t, mapLegend).map((c) => [c.kind, c.cut])),
    [['noCut', null], ['idSector', null], ['cut', 'DATA'], ['missing', 'PROG'], ['missing', 'PROG'], ['cut', 'PROG'], ['short', 'PROG'], ['notReachedByCut', 'PROG'], ['flagged', null], ['notReached', null]],
  );
  const { panels, columns, widest } = panelsOf(map);
  assert.deepEqual([columns, widest], [5, 5]);
  assert.deepEqual(
    panels.map((p) => [p.h, p.rows.map((r) => [r.c, r.track?.track ?? null])]),
    [
      [0, [[0, 0], [1, 2], [2, 4]]],
      [1, [[0, 1], [1, 3], [2, null]]],
    ],
  );
  // The legend: d88info's, of what this map has, in its order.
  assert.deepEqual(
    legendOf(map, mapLegend).map((e) => [e.kind, e.cut, e.mark]),
    [
      ['cut', 'PROG', 'P'],
      ['cut', 'DATA', 'D'],
      ['idSector', null, 'I'],
      ['noCut', null, '.'],
      ['missing', null, '!'],
      ['short', null, '~'],
      ['notReachedByCut', null, '-'],
      ['flagged', null, '*'],
      ['notReached', null, '?'],
    ],
  );
  assert.deepEqual(legendOf(map, mapLegend)[0].start, address(150, 1));
  assert.equal(en.legendCut('PROG', address(150, 1)), 'PROG (from track 150 = C 75 H 0 R 1)');
  assert.deepEqual(textOf(map), ['0 C  0 H 0  .I', '1 C  0 H 1  D!', '2 C  1 H 0  (absent)', '3 C  1 H 1  !', '4 C  2 H 0  P~-*?']);
  assert.equal(en.tip(map.tracks[4].sectors[2], map.tracks[4]), 'track 4 = C 2 H 0 · C 2 H 0 R 3 N 1 · 256 bytes · not reached: its cut broke off before it · file PROG');
});

test("past a report's first 65,536 cells, a row by its marks alone: kinds and files from the legend, a tip of less", () => {
  const detailed = { track: 4, cells: [cellOf(1, { mark: 'P', kind: 'cut', cut: 'PROG' }), cellOf(2, { mark: '!', kind: 'missing', cut: 'PROG' })] };
  const map = mapOf([detailed, { track: 5, marks: 'PD0b.I!~*?3' }]);
  assertValid(documentOf(imageOf([diskOf(0, { letter: 'A', cuts: [], map })])));
  assert.equal(marksOnly(map), true);
  assert.equal(marksOnly(mapOf([detailed])), false);
  const [full, bare] = map.tracks.map((t) => cellsOf(t, mapLegend));
  assert.deepEqual(full.map((c) => [c.kind, c.cut, c.position, c.sector.r]), [['cut', 'PROG', 1, 1], ['missing', 'PROG', 2, 2]]);
  assert.deepEqual(
    bare.map((c) => [c.mark, c.kind, c.cut, c.sector]),
    [
      ['P', 'cut', 'PROG', null],
      ['D', 'cut', 'DATA', null],
      ['0', 'cut', 'MUS00', null],
      ['b', 'cut', 'MUS11', null],
      ['.', 'noCut', null, null],
      ['I', 'idSector', null, null],
      ['!', 'missing', null, null],
      ['~', 'short', null, null],
      ['*', 'flagged', null, null],
      ['?', 'notReached', null, null],
      ['3', 'cut', 'MUS03', null],
    ],
  );
  assert.deepEqual(panelsOf(map).columns, 11);
  assert.deepEqual(
    legendOf(map, mapLegend).map((e) => e.cut ?? e.kind),
    ['PROG', 'DATA', 'MUS00', 'MUS03', 'MUS11', 'idSector', 'noCut', 'missing', 'short', 'flagged', 'notReached'],
  );
  assert.deepEqual(textOf(map), ['4 C  2 H 0  P!', '5 C  2 H 1  PD0b.I!~*?3']);
  const track = map.tracks[1];
  assert.equal(en.tipOfMark(bare[6], track), 'track 5 = C 2 H 1 · sector 7 of 11 by R · missing · no file');
  assert.equal(en.tipOfMark(bare[0], track), 'track 5 = C 2 H 1 · sector 1 of 11 by R · file PROG');
  assert.equal(ja.tipOfMark(bare[5], track), 'トラック 5 = C 2 H 1・R の順で 11 個中 6 番目・識別セクター・ファイルなし');
});

test("the report names the image by its file's name, with control characters escaped", () => {
  const forged = 'a\nsize: 0 bytes\\\x1b[2J\u0085日本.d88';
  assert.equal(printableName(forged), 'a\\x0Asize: 0 bytes\\x5C\\x1B[2J\\x85日本.d88');
  assert.equal(printableName('DISK A (1).d88'), 'DISK A (1).d88');
  assert.equal(printableName('evil\u202egnp.d88'), 'evil\\u{202E}gnp.d88');
  assert.equal(
    printableName('\u061c\u200b\u200f\u202a\u2060\u2066\u2069\ufeff\u061b\u200a\u2010\u202f\u2061\u206a.d88'),
    '\\u{61C}\\u{200B}\\u{200F}\\u{202A}\\u{2060}\\u{2066}\\u{2069}\\u{FEFF}\u061b\u200a\u2010\u202f\u2061\u206a.d88',
  );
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

test('files to put back: the fourteen names, from files and zips, a later one over an earlier', () => {
  const bytes = (text) => new TextEncoder().encode(text);
  const zip = zipSync({ 'a/MUS03': bytes('zipped'), 'a/readme.txt': bytes('x'), 'a/': new Uint8Array(0) });
  const { files, left } = filesToPut(
    [
      { name: 'MUS03', bytes: bytes('first') },
      { name: 'edits.zip', bytes: zip },
      { name: 'PROG', bytes: bytes('prog') },
      { name: 'prog', bytes: bytes('lower case is another name') },
      { name: 'broken.zip', bytes: bytes('PK\x03\x04 and nothing else') },
    ],
    unzipSync,
  );
  assert.deepEqual([...files.keys()].sort(), ['MUS03', 'PROG']);
  assert.equal(new TextDecoder().decode(files.get('MUS03')), 'zipped');
  assert.deepEqual(left, ['a/readme.txt', 'prog', 'broken.zip']);

  const cut = putNames.map((name) => ({ name, bytes: bytes(`cut ${name}`) }));
  const folder = putFolder(cut.slice(1), files);
  assert.equal(folder.length, 14, 'PROG, not cut, is given');
  assert.equal(new TextDecoder().decode(folder.find((f) => f.name === 'MUS03').bytes), 'zipped');
  assert.equal(new TextDecoder().decode(folder.find((f) => f.name === 'MUS04').bytes), 'cut MUS04');

  assert.equal(d88Name('disk.nfd'), 'disk.d88');
  assert.equal(d88Name('.nfd'), '.nfd.d88');
  assert.equal(putName('game.d88'), 'game-new.d88');
  assert.ok(isOtherContainer({ opened: true, container: 'NFD r0' }));
  assert.ok(!isOtherContainer({ opened: true, container: 'D88' }));
  assert.ok(!isOtherContainer({ opened: true, container: 'FDI', notDiskImage: { reason: 'empty' } }));
});

test('the words of writing a new image, in both languages', () => {
  for (const words of [en, ja]) {
    for (const key of ['writing', 'putHeading', 'putNote', 'putDrop', 'putChoose', 'putSizeColumn', 'putFromColumn']) {
      assert.equal(typeof words[key], 'string', key);
    }
    assert.deepEqual(Object.keys(words.putFrom).sort(), ['cut', 'given', 'none']);
    assert.equal(words.toD88('x.d88').join(''), words === en ? 'Download as D88 (x.d88)' : 'D88 としてダウンロード（x.d88）');
    assert.match(words.toD88Note('NFD r0'), /NFD r0.*--to-d88/);
    assert.match(words.putLeft(['a', 'b']), /a.*b/);
    assert.match(words.notWritten(1), /1/);
  }
});

test('the files of a KryoFlux stream set are one image, by folder and prefix, at the place of the first', () => {
  const entry = (name, folder = '') => ({ name, folder });
  const items = groupStreamSets([
    entry('track01.1.raw'),
    entry('disk-a.d88'),
    entry('track00.0.RAW'),
    entry('other00.0.raw'),
    entry('track00.0.raw', 'b/'),
    // Not stream files: one digit of cylinder, head 2, another ending.
    entry('track0.0.raw'),
    entry('track00.2.raw'),
    entry('track00.0.raw.txt'),
    // The same track side again: the later file.
    entry('track01.1.raw'),
  ]);
  const shown = items.map((item) =>
    item.entry ? item.entry.name : item.set.members.map((m) => `${m.folder}${m.name} as ${streamFileName(m)}`),
  );
  assert.deepEqual(shown, [
    ['track00.0.RAW as track00.0.raw', 'track01.1.raw as track01.1.raw'],
    'disk-a.d88',
    ['other00.0.raw as track00.0.raw'],
    ['b/track00.0.raw as track00.0.raw'],
    'track0.0.raw',
    'track00.2.raw',
    'track00.0.raw.txt',
  ]);
  assert.equal(holdsStreamSet(['readme.txt', 'dump/track40.1.raw']), true);
  assert.equal(holdsStreamSet(['readme.txt', 'disk.d88', 'track40.1.raw/']), false);
});
