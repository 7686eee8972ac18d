// The page reads d88info's report by its labels, so that lines the
// inspector gains later show up as they are instead of breaking the page.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parseReport, signatureLetter, valueOf } from '../src/report.js';

const report = `image: two.d88
size: 2172896 bytes
disks: 2
a line no one has seen before

disk 0
  offset: 0
  name: "DISK A"
  write-protect: yes
  signature: yes, disk A
  cuts:
    PROG   short, 6656 of 22528 bytes, then zero: track 151 C 75 H 1 R 1 N 1 is missing or short
    DATA   complete, 4096 bytes
    MUS08  missing, no file: its first sector, track 91 C 45 H 1 R 3 N 1, can't be read
    MUS09  something new, 1792 bytes
  a note after the cuts

disk 1
  name: "DISK B"
  signature: yes, disk B
  cuts: none, only disk A is cut
`;

test('lines are known by their label, in the order they come', () => {
  const parsed = parseReport(report);
  assert.deepEqual(parsed.lines, [
    { key: 'image', value: 'two.d88', indent: 0 },
    { key: 'size', value: '2172896 bytes', indent: 0 },
    { key: 'disks', value: '2', indent: 0 },
    { text: 'a line no one has seen before' },
  ]);
  assert.deepEqual(
    parsed.disks.map((d) => d.index),
    [0, 1],
  );
  assert.equal(valueOf(parsed.disks[0], 'write-protect'), 'yes', 'a label the page does not know is kept');
  assert.equal(signatureLetter(parsed.disks[0]), 'A');
  assert.equal(signatureLetter(parsed.disks[1]), 'B');
  assert.deepEqual(parsed.disks[0].lines.at(-1), { text: '  a note after the cuts' }, 'the cuts end where the indent does');
});

test("a cut's verdict comes from the words its line starts with", () => {
  const [diskA, diskB] = parseReport(report).disks;
  assert.deepEqual(
    diskA.cuts.map(({ name, verdict, got, want, at }) => ({ name, verdict, got, want, at })),
    [
      { name: 'PROG', verdict: 'short', got: 6656, want: 22528, at: { track: 151, c: 75, h: 1, r: 1, n: 1 } },
      { name: 'DATA', verdict: 'complete', got: undefined, want: 4096, at: undefined },
      { name: 'MUS08', verdict: 'missing', got: undefined, want: undefined, at: { track: 91, c: 45, h: 1, r: 3, n: 1 } },
      { name: 'MUS09', verdict: 'other', got: undefined, want: undefined, at: undefined },
    ],
  );
  assert.equal(diskA.cuts[3].text, 'something new, 1792 bytes', 'an unknown verdict keeps its text');
  assert.equal(diskB.cuts, null, 'a disk B lists no cuts');
  assert.equal(valueOf(diskB, 'cuts'), 'none, only disk A is cut');
});

test('a report of no disk, or of nothing at all', () => {
  for (const [text, lines] of [
    ['image: empty.d88\nsize: 0 bytes\ndisks: 0\n', 3],
    ['image: notes.txt\nnot a D88 image\n', 2],
    ['', 0],
  ]) {
    const parsed = parseReport(text);
    assert.equal(parsed.lines.length, lines, text);
    assert.deepEqual(parsed.disks, []);
  }
});
