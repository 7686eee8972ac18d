// The page reads d88info's JSON report: the one image it gave it, each
// disk's letter, and its name decoded as the browser decodes Shift_JIS.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { letterOf, nameOf, readReport } from '../src/report.js';
import { diskOf, documentOf, imageOf, mapLegend } from './reports.mjs';

test('the report of one image is read, with the legend of its maps; anything else is none', () => {
  const image = imageOf([diskOf(0, { letter: 'A', cuts: [] })]);
  assert.deepEqual(readReport(JSON.stringify(documentOf(image))), { image, mapLegend });
  for (const text of [
    '',
    'image: demo.d88\nsize: 2172896 bytes\n',
    '{"version": 1, "images": [',
    JSON.stringify({ ...documentOf(image), version: 2 }),
    JSON.stringify(documentOf(image, image)),
    JSON.stringify(documentOf()),
    'null',
  ]) {
    assert.equal(readReport(text), null, text);
  }
});

test("a disk's letter comes from its signature, and only when it has one", () => {
  assert.equal(letterOf(diskOf(0, { letter: 'A' })), 'A');
  assert.equal(letterOf(diskOf(1, { letter: 'B' })), 'B');
  assert.equal(letterOf(diskOf(2)), null);
  assert.equal(letterOf({ index: 3, headerRead: false }), null);
});

test("a disk's name: Shift_JIS as text, bytes that are none as d88info shows them", () => {
  for (const [hex, shown, name] of [
    ['4449534B2041', 'DISK A', 'DISK A'],
    // ディスク Ａ, and half-width katakana
    ['836683428358834E8160', '\\x83f\\x83B\\x83X\\x83N\\x81`', 'ディスク～'],
    ['B1B2B3', '\\xB1\\xB2\\xB3', 'ｱｲｳ'],
    // a lead byte with no trail byte, and a control byte
    ['4181', 'A\\x81', 'A\\x81'],
    ['410A42', 'A\\x0AB', 'A\\x0AB'],
    ['', '', ''],
  ]) {
    assert.equal(nameOf({ name: { hex, shiftJis: null, shown } }), name, hex);
  }
  assert.equal(nameOf({ index: 0, headerRead: false }), null);
});
