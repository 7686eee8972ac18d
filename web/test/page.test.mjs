// Tests cutter.html in headless Chromium, opened from file://, against the
// native cutter on the same images: the files the page offers must be the
// files the console cutter leaves in its folder, byte for byte.
//
// Needs the page (web/build.sh) and the native build with its demo image
// and the image builder's writer of the other containers (cmake --build
// build --target demo make_container_images make_flux_images). CUTTER_WEB_BUILD and
// CUTTER_NATIVE_BUILD name other build folders.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  closeSync,
  copyFileSync,
  existsSync,
  ftruncateSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { crc32 } from 'node:zlib';
import { unzipSync, zipSync } from 'fflate';
import { launch, openPage } from './browser.mjs';
import { copiesOfFirstDisk, diskOffsets, withoutTrack, withRecord } from './images.mjs';
import { englishIn } from './reports.mjs';
import { texts } from '../src/i18n.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const webBuild = resolve(process.env.CUTTER_WEB_BUILD ?? join(root, 'build-web'));
const nativeBuild = resolve(process.env.CUTTER_NATIVE_BUILD ?? join(root, 'build'));
const pageFile = join(webBuild, 'cutter.html');
const pageUrl = pathToFileURL(pageFile).href;
const nativeCutter = join(nativeBuild, 'cutter');
const nativeD88info = join(nativeBuild, 'd88info');
const demoFile = join(nativeBuild, 'demo', 'demo.d88');
const makeContainerImages = join(nativeBuild, 'image_builder', 'make_container_images');
const makeFluxImages = join(nativeBuild, 'image_builder', 'make_flux_images');
const work = join(webBuild, 'test');
const images = join(work, 'images');
const screenshots = join(webBuild, 'screenshots');

const shiftJis = new TextDecoder('shift_jis');
const timings = [];

let browser;
let main; // the English page most cases run on

// ----------------------------------------------------------------- images

function writeImage(name, bytes) {
  const path = join(images, name);
  writeFileSync(path, bytes);
  return path;
}

let demo;
const image = {};

// ----------------------------------------------------------- native runs

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function timed(program, args, cwd) {
  const start = process.hrtime.bigint();
  const run = spawnSync(program, args, { cwd, maxBuffer: 1 << 26 });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  assert.equal(run.error, undefined, `${program} could not be started`);
  return { run, ms };
}

// The native cutter on the image, in an empty folder: its exit status,
// its lines of each stream and the files it left there, by name.
// imagePath is an image's path, or the paths of a KryoFlux stream set's
// files, whose first the cutter is run on.
function cutNatively(imagePath, runs = 1) {
  let last;
  const ms = [];
  // Beside a copy of the image named as the page names it, so that the
  // messages name it alike: image.d88, or a set's files named by their
  // track digits.
  const beside = mkdtempSync(join(work, 'image-'));
  let named = 'image.d88';
  if (Array.isArray(imagePath)) {
    const names = imagePath.map((path) => basename(path).replace(/^.*(\d\d\.[01]\.raw)$/i, 'track$1').replace(/RAW$/i, 'raw'));
    imagePath.forEach((path, i) => copyFileSync(path, join(beside, names[i])));
    named = names.sort()[0];
    imagePath = join(beside, named);
  } else {
    copyFileSync(imagePath, join(beside, named));
  }
  for (let i = 0; i < runs; ++i) {
    const folder = mkdtempSync(join(work, 'native-'));
    last = { folder, ...timed(nativeCutter, ['-C', folder, named], beside) };
    ms.push(last.ms);
  }
  const files = new Map(readdirSync(last.folder).map((name) => [name, readFileSync(join(last.folder, name))]));
  const lines = (bytes) => shiftJis.decode(bytes).split('\n').filter((l) => l !== '');
  const d88info = [];
  for (let i = 0; i < runs; ++i) d88info.push(timed(nativeD88info, [imagePath], work).ms);
  return {
    status: last.run.status,
    out: lines(last.run.stdout),
    err: lines(last.run.stderr),
    files,
    ms: median(ms),
    withD88infoMs: median(ms) + median(d88info),
  };
}

// ------------------------------------------------------------- the page

async function choose(page, ...paths) {
  const input = await page.$('#file');
  await input.uploadFile(...paths);
}

// A drop as the browser delivers it: files in the event's DataTransfer.
async function drop(page, files) {
  await page.evaluate((list) => {
    const data = new DataTransfer();
    for (const { base64, name } of list) {
      data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.body.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
    }
  }, files.map(({ bytes, name }) => ({ base64: Buffer.from(bytes).toString('base64'), name })));
}

// A string as CSS quotes it, for a name with quotes or line breaks.
const cssString = (text) =>
  `"${text.replace(/["\\]/g, '\\$&').replace(/[\x00-\x1f\x7f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `)}"`;

// Waits until the image's result is in and reads it off the page.
async function resultFor(page, name, timeout = 60000) {
  const selector = `section.result[data-image=${cssString(name)}]:not([data-state="working"])`;
  await page.waitForSelector(selector, { timeout });
  return page.$eval(selector, (section) => {
    const text = (element) => (element ? element.innerText.trim() : null);
    return {
      state: section.dataset.state,
      ms: Number(section.dataset.ms),
      heading: text(section.querySelector('h2')),
      imageFacts: [...section.querySelectorAll('.image-block dd')].map((dd) => dd.textContent),
      summary: text(section.querySelector('.summary')),
      messages: [...section.querySelectorAll('.console .line')].map((line) => ({
        stream: line.classList.contains('err') ? 'err' : 'out',
        text: line.textContent,
      })),
      files: [...section.querySelectorAll('table.files tbody tr')].map((row) => {
        const where = row.cells[2].querySelector('.where');
        return {
          name: row.dataset.file,
          verdict: row.dataset.verdict,
          size: row.cells[1].innerText.trim(),
          state: row.cells[2].innerText.slice(0, where ? -where.innerText.length : undefined).trim(),
          where: text(where),
          link: row.querySelector('a[download]')?.getAttribute('download') ?? null,
        };
      }),
      downloadAll: text(section.querySelector('.download-all')),
      disks: [...section.querySelectorAll('.disk-block')].map((disk) => ({
        title: text(disk.querySelector('h4')),
        tables: disk.querySelectorAll('table').length,
      })),
    };
  });
}

async function downloadAll(session, name) {
  const got = await session.download(() =>
    session.page.$eval(`section.result[data-image="${name}"] .download-all`, (b) => b.click()),
  );
  return { name: got.name, files: unzipSync(new Uint8Array(got.bytes)) };
}

function assertSameFiles(zipped, native) {
  assert.deepEqual(Object.keys(zipped).sort(), [...native.keys()].sort(), 'the zip holds the files the cutter wrote');
  for (const [name, bytes] of native) {
    assert.ok(Buffer.from(zipped[name]).equals(bytes), `${name} has the bytes the native cutter wrote`);
  }
}

function assertSameMessages(result, native) {
  const of = (stream) => result.messages.filter((m) => m.stream === stream).map((m) => m.text);
  assert.deepEqual(of('out'), native.out, 'standard output as the native cutter writes it');
  assert.deepEqual(of('err'), native.err, 'standard error as the native cutter writes it');
}

async function closeAll(page) {
  await page.$$eval('section.result .close', (buttons) => buttons.forEach((b) => b.click()));
}

// What sticks out of its card on the page, as a list of the elements
// (none when all fits). Inside an element that scrolls or clips, what
// overflows it is that element's business.
function overflowing(page) {
  return page.evaluate(() => {
    const found = [];
    const clips = (element) => !['visible', ''].includes(getComputedStyle(element).overflowX);
    const describe = (e) => `${e.tagName.toLowerCase()}${e.className ? `.${String(e.className).split(' ')[0]}` : ''}`;
    const width = document.documentElement.clientWidth;
    if (document.documentElement.scrollWidth > width) {
      found.push(`the page is ${document.documentElement.scrollWidth} px wide in ${width} px`);
    }
    for (const card of document.querySelectorAll('.top, .drop, .status, section.result')) {
      const box = card.getBoundingClientRect();
      const walk = (element) => {
        for (const child of element.children) {
          const r = child.getBoundingClientRect();
          if (r.width > 0 && (r.right > box.right + 0.5 || r.left < box.left - 0.5)) {
            found.push(`${describe(child)} "${child.textContent.slice(0, 30)}": ${r.left}..${r.right} in ${box.left}..${box.right}`);
          }
          if (!clips(child)) walk(child);
        }
      };
      walk(card);
    }
    return found;
  });
}

// Screenshots at 1280 and 390 px wide, in English and in Japanese, named
// NAME-WIDTH-LANGUAGE.png; at 390 px nothing may stick out of its card.
async function shoot(page, name) {
  const overflows = {};
  for (const language of ['en', 'ja']) {
    await page.select('#language', language);
    // Maps open from the start are drawn in tasks of their own.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    for (const width of [1280, 390]) {
      await page.setViewport({ width, height: width === 390 ? 844 : 900 });
      await page.screenshot({ path: join(screenshots, `${name}-${width}-${language}.png`), fullPage: true });
      if (width === 390) overflows[language] = await overflowing(page);
    }
  }
  await page.select('#language', 'en');
  await page.setViewport({ width: 1280, height: 900 });
  assert.deepEqual(overflows, { en: [], ja: [] }, `${name} at 390 px`);
}

function assertNoProblems(session) {
  assert.deepEqual(session.problems, [], 'no request, console error or uncaught exception');
}

// ------------------------------------------------------------------ setup

before(async () => {
  for (const [path, what] of [
    [pageFile, 'the page: web/build.sh'],
    [nativeCutter, 'the native cutter: cmake --build build'],
    [nativeD88info, 'the native d88info: cmake --build build'],
    [demoFile, 'the demo image: cmake --build build --target demo'],
    [makeContainerImages, 'the images of the other containers: cmake --build build --target make_container_images'],
    [makeFluxImages, 'the flux images: cmake --build build --target make_flux_images'],
  ]) {
    assert.ok(existsSync(path), `${path} is missing; build ${what}`);
  }
  rmSync(work, { recursive: true, force: true });
  rmSync(screenshots, { recursive: true, force: true });
  mkdirSync(images, { recursive: true });
  mkdirSync(screenshots, { recursive: true });

  demo = readFileSync(demoFile);
  const [diskA, diskB] = diskOffsets(demo);
  image.demo = writeImage('demo.d88', demo);
  // Track 151 gone: PROG, from track 150 R 1 on, reads its first track only.
  image.shortProg = writeImage('short-prog.d88', withoutTrack(demo, diskA, 151));
  // Track 150 gone: PROG's first sector can't be found.
  image.missingProg = writeImage('missing-prog.d88', withoutTrack(demo, diskA, 150));
  // Cut off inside disk A: what lies before the cut can still be cut.
  image.truncated = writeImage('truncated.d88', demo.subarray(0, 600000));
  // Track 1, where the identification sector is, gone from both disks.
  image.noSignature = writeImage('no-signature.d88', withoutTrack(withoutTrack(demo, diskA, 1), diskB, 1));
  image.notD88 = writeImage('notes.txt', 'Not a disk image at all, just some notes.\n'.repeat(100));
  // A raw 1.2 MB image: its size says what it is.
  image.raw = writeImage('raw.hdm', Buffer.alloc(1261568, 0xe5));
  // PROG's third sector, track 150 R 3, renamed R 27: PROG breaks off
  // there. And a record of DATA, track 13 R 2, flagged with a CRC error.
  const damaged = withRecord(withRecord(demo, diskA, 150, 2, { r: 27 }), diskA, 13, 1, { status: 0xb0 });
  image.damaged = writeImage('damaged.d88', damaged);
  // Its damaged disk A 64 times: every disk's facts and map open at first.
  image.sixtyFourDamaged = writeImage('64-damaged.d88', copiesOfFirstDisk(damaged, 64));
  image.empty = writeImage('empty.d88', Buffer.alloc(0));
  // A format d88info names and the cutter does not read (SCP it reads).
  image.unread = writeImage('disk.mfi', Buffer.concat([Buffer.from('MAMEFLOPPYIMAGE', 'latin1'), Buffer.alloc(4096)]));
  image.archive = writeImage('disks.zip', Buffer.concat([Buffer.from('PK\x03\x04', 'latin1'), Buffer.alloc(4096)]));
  image.sixtyFour = writeImage('64-disks.d88', copiesOfFirstDisk(demo, 64));
  image.first = writeImage('first.d88', demo);
  // Disk A of the demo image in each other container that holds it.
  const containers = join(images, 'containers');
  mkdirSync(containers);
  const made = spawnSync(makeContainerImages, [containers]);
  assert.equal(made.status, 0, String(made.stderr));
  image.containers = readdirSync(containers)
    .filter((name) => name.startsWith('disk-a'))
    .sort()
    .map((name) => join(containers, name));

  // Disk A as NFD r1 whose track 20 counts 1 sector where 26 are stored:
  // its table accounts for 6,400 bytes less than the file holds.
  const r1 = readFileSync(image.containers.find((p) => p.endsWith('r1.nfd')));
  const mismatched = Buffer.from(r1);
  mismatched.writeUInt16LE(1, r1.readUInt32LE(0x120 + 4 * 20));
  image.mismatched = writeImage('mismatched.nfd', mismatched);

  // Disk A as a worn disk's flux dump: an SCP file, a KryoFlux stream set.
  const flux = join(images, 'flux');
  mkdirSync(flux);
  const dumped = spawnSync(makeFluxImages, [flux]);
  assert.equal(dumped.status, 0, String(dumped.stderr));
  image.scp = join(flux, 'disk-a.scp');
  image.streams = readdirSync(join(flux, 'kryoflux'))
    .sort()
    .map((name) => join(flux, 'kryoflux', name));
  assert.equal(image.streams.length, 154);

  browser = await launch(work);
  main = await openPage(browser.defaultBrowserContext(), pageUrl, { downloads: work });
});

after(async () => {
  await browser?.close();
  if (timings.length > 0) {
    writeFileSync(join(work, 'timings.json'), `${JSON.stringify(timings, null, 2)}\n`);
    for (const t of timings) {
      console.log(
        `timing ${t.image} (${t.bytes} bytes): page ${t.pageMs.toFixed(1)} ms from choosing to files ready; ` +
          `native cutter ${t.nativeMs.toFixed(1)} ms, with d88info ${t.nativeWithD88infoMs.toFixed(1)} ms`,
      );
    }
  }
});

// ------------------------------------------------------------------ cases

test('the demo image, by keyboard: fourteen files equal to the native ones, in one zip', async () => {
  const { page } = main;
  const native = cutNatively(image.demo);
  assert.equal(native.files.size, 14);

  // The language switch, then the button that chooses an image.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'language');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'choose');
  const chooserOpened = page.waitForFileChooser();
  // The browser starts catching the file chooser by a command of its own:
  // let it take effect before Enter opens one.
  await page.evaluate(() => new Promise(requestAnimationFrame));
  await page.keyboard.press('Enter');
  const chooser = await chooserOpened;
  assert.ok(chooser.isMultiple(), 'several images can be chosen at once');
  await chooser.accept([image.demo]);

  const result = await resultFor(page, 'demo.d88');
  assert.equal(result.state, 'done');
  const messages = result.messages.map((m) => m.text);
  assert.ok(messages.includes('Disk A を認識しました.'), messages.join('\n'));
  assert.ok(messages.includes('Disk B を認識しました.'), messages.join('\n'));
  assertSameMessages(result, native);
  assert.equal(result.summary.replace(/\n+/g, ' '), `${texts.en.filesCut(14, 14)} ${texts.en.fromDisks([0])}`);
  const byName = (a, b) => (a[0] < b[0] ? -1 : 1);
  assert.deepEqual(
    result.files.map((f) => [f.name, f.verdict, f.size, f.link]).sort(byName),
    [...native.files].map(([name, bytes]) => [name, 'complete', bytes.length.toLocaleString('en'), name]).sort(byName),
  );
  // The files' checksums, a line each, as another program takes them.
  const sums = await page.$eval('section.result[data-image="demo.d88"] .checksums pre', (pre) => pre.textContent.split('\n'));
  assert.deepEqual(
    sums.sort(),
    [...native.files].sort(byName).map(
      ([name, bytes]) =>
        `${name.padEnd(5)}  CRC32 ${crc32(bytes).toString(16).toUpperCase().padStart(8, '0')}  SHA-1 ${createHash('sha1').update(bytes).digest('hex')}`,
    ),
  );
  // One list of the files: the disks' sections don't repeat it.
  assert.deepEqual(
    result.disks.map((d) => [d.title, d.tables]),
    [
      ['Disk 0 "DISK A"', 0],
      ['Disk 1 "DISK B"', 0],
    ],
  );

  // On by Tab to "download all", and Enter.
  let steps = 0;
  while (!(await page.evaluate(() => document.activeElement.classList.contains('download-all')))) {
    assert.ok(++steps < 10, '"download all" is reached by Tab');
    await page.keyboard.press('Tab');
  }
  const zip = await main.download(() => page.keyboard.press('Enter'));
  assert.equal(zip.name, 'demo.zip');
  assertSameFiles(unzipSync(new Uint8Array(zip.bytes)), native.files);

  // One file on its own, from its link.
  const prog = await main.download(() =>
    page.$eval('section.result[data-image="demo.d88"] tr[data-file="PROG"] a', (a) => a.click()),
  );
  assert.equal(prog.name, 'PROG');
  assert.ok(prog.bytes.equals(native.files.get('PROG')));

  await shoot(page, 'demo');
  await closeAll(page);
  assertNoProblems(main);
});

test('a sector missing inside PROG: marked short by the count the cutter warns of', async () => {
  const { page } = main;
  const native = cutNatively(image.shortProg);
  const warning = native.err.find((l) => l.startsWith('warning: PROG:'));
  const [, got, want] = /only (\d+) of (\d+) bytes/.exec(warning);
  assert.equal(Number(got), 26 * 256, 'PROG reads its first track');

  await choose(page, image.shortProg);
  const result = await resultFor(page, 'short-prog.d88');
  assertSameMessages(result, native);
  const prog = result.files.find((f) => f.name === 'PROG');
  assert.equal(prog.verdict, 'short');
  assert.match(prog.state.replace(/,/g, ''), new RegExp(`\\b${got} of ${want} bytes`));
  assert.equal(prog.size, Number(want).toLocaleString('en'), 'written at its full length');
  assert.ok(result.files.filter((f) => f.name !== 'PROG').every((f) => f.verdict === 'complete'));
  assert.match(result.summary, /read only in part/);
  assert.equal(prog.where, texts.en.shortAt({ track: 151, c: 75, h: 1, r: 1, n: 1 }), 'where it breaks off');

  assertSameFiles((await downloadAll(main, 'short-prog.d88')).files, native.files);
  await shoot(page, 'short-prog');
  await closeAll(page);
  assertNoProblems(main);
});

test('PROG missing, and an image cut off inside disk A: what can be cut is offered', async () => {
  const { page } = main;
  const allNames = [...cutNatively(image.demo).files.keys()].sort();
  for (const [path, name] of [
    [image.missingProg, 'missing-prog.d88'],
    [image.truncated, 'truncated.d88'],
  ]) {
    const native = cutNatively(path);
    const notWritten = allNames.filter((n) => !native.files.has(n));
    assert.ok(notWritten.length > 0, `${name}: the cutter writes fewer files`);
    if (name === 'missing-prog.d88') assert.deepEqual(notWritten, ['PROG']);
    await choose(page, path);
    const result = await resultFor(page, name);
    assertSameMessages(result, native);
    // Every cut has its row; those the cutter could not write are marked,
    // with no link.
    assert.deepEqual(result.files.map((f) => f.name).sort(), allNames);
    const notCut = result.files.filter((f) => f.verdict === 'missing');
    assert.deepEqual(notCut.map((f) => f.name).sort(), notWritten);
    assert.ok(notCut.every((f) => f.link === null), 'a file not cut has no link');
    assert.match(result.summary, /could not be cut/);
    assertSameFiles((await downloadAll(main, name)).files, native.files);
    await shoot(page, name.replace(/\.d88$/, ''));
    await closeAll(page);
  }
  assertNoProblems(main);
});

test('a file that is not a D88 image, an empty file, an image without the disks: a stated result', async () => {
  const { page } = main;
  const en = texts.en;
  const idSector = { track: 1, c: 0, h: 1, r: 1, n: 1 };
  for (const [path, name, said] of [
    [image.notD88, 'notes.txt', [en.notDiskImage('noTrackInFile'), en.hint({ format: 'other' })]],
    // A raw 1.2 MB image is read, as any container is: its disk has no
    // signature, its sectors being 1,024 bytes.
    [image.raw, 'raw.hdm', [en.noSoftware(1), en.whyNoSignature(0, { reason: 'missing', sector: idSector })]],
    [image.empty, 'empty.d88', [en.notDiskImage('empty')]],
    // Formats d88info names and the cutter does not read.
    [image.unread, 'disk.mfi', ['This is not a D88 image: the cutter does not read MFI images.']],
    [image.archive, 'disks.zip', ['This is not a D88 image: the cutter does not read ZIP archives: take the image out of the archive first.']],
    [
      image.noSignature,
      'no-signature.d88',
      [en.noSoftware(2), ...[0, 1].map((disk) => en.whyNoSignature(disk, { reason: 'missing', sector: idSector }))],
    ],
  ]) {
    const native = cutNatively(path);
    assert.equal(native.files.size, 0);
    await choose(page, path);
    const result = await resultFor(page, name);
    assert.equal(result.state, 'done');
    assert.equal(result.summary.replace(/\n+/g, ' '), said.join(' '), name);
    assertSameMessages(result, native);
    assert.deepEqual(result.files, []);
    assert.equal(result.downloadAll, null, 'nothing to download');
    await shoot(page, name.replace(/\.(d88|txt|hdm|mfi|zip)$/, ''));
    await closeAll(page);
  }
  assertNoProblems(main);
});

test("disk A in every other container: the same files as from the D88 image, the console cutter's messages", async () => {
  const { page } = main;
  const fromD88 = cutNatively(image.demo).files;
  assert.ok(image.containers.some((p) => p.endsWith('.nfd')) && image.containers.some((p) => p.endsWith('.fdi')));
  for (const path of image.containers) {
    const name = basename(path);
    const native = cutNatively(path);
    const report = JSON.parse(spawnSync(nativeD88info, ['--json', path]).stdout);
    await choose(page, path);
    const result = await resultFor(page, name);
    assert.equal(result.summary.replace(/\n+/g, ' '), `${texts.en.filesCut(14, 14)} ${texts.en.fromDisks([0])}`, name);
    assertSameMessages(result, native);
    assert.equal(result.imageFacts[2], texts.en.values.container(report.images[0].container), name);
    assert.ok(result.files.every((f) => f.verdict === 'complete'), name);
    const zipped = (await downloadAll(main, name)).files;
    assertSameFiles(zipped, native.files);
    assertSameFiles(zipped, fromD88);
    if (/r0\.nfd$|\.fdi$/.test(name)) await shoot(page, name.replace(/\./, '-'));
    await closeAll(page);
  }
  assertNoProblems(main);
});

test("a table that does not match the file: d88info's verdict on every cut, its sectors marked suspect in the map", async () => {
  const { page } = main;
  await choose(page, image.mismatched);
  const result = await resultFor(page, 'mismatched.nfd');
  const cut = texts.en.filesCut(14, 14);
  const names = ['PROG', 'DATA', ...Array.from({ length: 12 }, (_, i) => `MUS${String(i).padStart(2, '0')}`)];
  assert.equal(result.summary.replace(/\n+/g, ' '), `${cut} ${texts.en.fromDisks([0])} ${texts.en.someMismatched(names)}`);
  assert.ok(
    result.messages.some((m) => m.text.startsWith('warning: disk 0 is read from a table that does not match the file: the table accounts for 1,015,296 bytes')),
    JSON.stringify(result.messages),
  );
  assert.deepEqual(
    result.files.map((f) => [f.name, f.verdict, f.state]),
    names.map((name) => [name, 'complete', texts.en.completeMismatched]),
  );
  const disk = 'section.result[data-image="mismatched.nfd"] .disk-block[data-disk="0"]';
  const prog = await lookAtCell(page, `${disk} svg.map g.cell[data-track="150"][data-r="2"]`);
  assert.match(prog.classes, /\bk-suspect\b/);
  assert.deepEqual([prog.mark, prog.dashed], ['#', true]);
  const legend = await page.$$eval(`${disk} .legend li`, (items) => items.map((li) => li.textContent.trim()));
  assert.ok(legend.some((l) => l.endsWith(texts.en.legend.suspect)), String(legend));
  await shoot(page, 'mismatched-table');
  await closeAll(page);
  assertNoProblems(main);
});

// The page's line on a flux dump, from d88info's counts of its tracks.
function dumpOf(report) {
  const tracks = report.images[0].format.flux.tracks;
  const sum = (key) => tracks.reduce((n, t) => n + t[key], 0);
  return texts.en.values.dump({ tracks: tracks.length, first: sum('goodFirst'), later: sum('goodLater'), never: sum('neverGood') });
}

test("disk A as a worn disk's SCP file: the D88 image's fourteen files, the console cutter's messages", async () => {
  const { page } = main;
  const native = cutNatively(image.scp);
  assert.equal(native.files.size, 14);
  const report = JSON.parse(spawnSync(nativeD88info, ['--json', image.scp], { maxBuffer: 1 << 26 }).stdout);
  await choose(page, image.scp);
  const result = await resultFor(page, 'disk-a.scp', 120000);
  assert.equal(result.summary.replace(/\n+/g, ' '), `${texts.en.filesCut(14, 14)} ${texts.en.fromDisks([0])}`);
  assertSameMessages(result, native);
  assert.equal(result.imageFacts[2], texts.en.values.container(report.images[0].container));
  assert.equal(result.imageFacts[3], dumpOf(report), 'how well the dump read, as d88info counts it');
  const zipped = (await downloadAll(main, 'disk-a.scp')).files;
  assertSameFiles(zipped, native.files);
  assertSameFiles(zipped, cutNatively(image.demo).files);
  await shoot(page, 'scp');
  await closeAll(page);
  assertNoProblems(main);
});

// The heading of each result on the page, in its order, with the line
// under it that says where it came from.
function headings(page) {
  return page.$$eval('section.result', (sections) =>
    sections.map((s) => [s.dataset.image, s.querySelector('.origin')?.textContent ?? null]),
  );
}

test('a KryoFlux stream set chosen as its files among another image, dropped in part, and as a zip: one result for the set', async () => {
  const { page } = main;
  const en = texts.en;
  const native = cutNatively(image.streams);
  assert.equal(native.files.size, 14);
  const first = basename(image.streams[0]);
  const last = basename(image.streams[image.streams.length - 1]);

  // Its files chosen together, the last first, with a D88 image among
  // them: the set is one result, at the place of its first file chosen.
  await choose(page, image.streams[153], image.first, ...image.streams.slice(0, 153));
  const fromFiles = await resultFor(page, first, 120000);
  const other = await resultFor(page, 'first.d88');
  assert.deepEqual(await headings(page), [
    [first, en.streamSet(154, first, last)],
    ['first.d88', null],
  ]);
  assert.equal(fromFiles.summary.replace(/\n+/g, ' '), `${en.filesCut(14, 14)} ${en.fromDisks([0])}`);
  assertSameMessages(fromFiles, native);
  assert.match(fromFiles.imageFacts[2], /KryoFlux/);
  const report = JSON.parse(spawnSync(nativeD88info, ['--json', image.streams[0]], { maxBuffer: 1 << 26 }).stdout);
  assert.equal(fromFiles.imageFacts[3], dumpOf(report));
  assert.match(fromFiles.imageFacts[3], /^154 tracks: .* 2 after retries, 0 never$/, 'the weak sectors read on a retry');
  assertSameFiles((await downloadAll(main, first)).files, native.files);
  assert.equal(other.files.length, 14);
  // As D88, what the console cutter --to-d88 writes of the set.
  const d88 = await main.download(() => page.$eval(`section.result[data-image="${first}"] .to-d88`, (b) => b.click()));
  assert.equal(d88.name, 'track00.0.d88');
  const written = spawnSync(nativeCutter, ['--to-d88', join(work, 'streams.d88'), image.streams[80]]);
  assert.equal(written.status, 0, String(written.stderr));
  assert.ok(d88.bytes.equals(readFileSync(join(work, 'streams.d88'))), "the page's D88 is the console's");
  await page.$eval(`section.result[data-image="first.d88"] .close`, (b) => b.click());
  await shoot(page, 'kryoflux');
  await closeAll(page);

  // Three of its files dropped, named as another dump names them: one
  // result, the tracks it lacks missing as the console says.
  const some = image.streams.slice(0, 3);
  await drop(page, some.map((path) => ({ bytes: readFileSync(path), name: basename(path).replace('track', 'dump-') })));
  const dropped = await resultFor(page, 'dump-00.0.raw');
  assert.deepEqual(await headings(page), [['dump-00.0.raw', en.streamSet(3, 'dump-00.0.raw', 'dump-01.0.raw')]]);
  assertSameMessages(dropped, cutNatively(some));
  await closeAll(page);

  // A zip of the set in a folder of its own, and a note beside it: the
  // set is one result, the note another.
  const entries = { 'notes.txt': Buffer.from('Dumped from the original disk.\n') };
  for (const path of image.streams) entries[`disk-a/${basename(path)}`] = readFileSync(path);
  const zip = writeImage('disk-a-kryoflux.zip', zipSync(entries, { level: 1 }));
  await choose(page, zip);
  const fromZip = await resultFor(page, first, 120000);
  const note = await resultFor(page, 'notes.txt');
  assert.deepEqual(await headings(page), [
    ['notes.txt', en.fromZip('disk-a-kryoflux.zip')],
    [first, `${en.streamSet(154, first, last)} ${en.fromZip('disk-a-kryoflux.zip')}`],
  ]);
  assertSameMessages(fromZip, native);
  assertSameFiles((await downloadAll(main, first)).files, native.files);
  assert.deepEqual(note.files, []);
  assertSameMessages(note, cutNatively(writeImage('zip-notes.txt', entries['notes.txt'])));
  await shoot(page, 'kryoflux-zip');
  await closeAll(page);
  assertNoProblems(main);
});

test('the drop text names every format read, and how a KryoFlux set is given, in both languages', async () => {
  const { page } = main;
  for (const [language, zip] of [
    ['en', /files together, or a zip of them/],
    ['ja', /まとめて.*zip/],
  ]) {
    await page.select('#language', language);
    const hint = await page.$eval('#drop [data-text="dropHint"]', (p) => p.textContent);
    for (const format of ['D88', 'NFD', 'FDI', 'FDD', 'DCP/DCU', 'DIM', 'IMD', 'TD0', 'HFE', 'HxC MFM', 'SCP', 'KryoFlux']) {
      assert.ok(hint.includes(format), `${language}: ${format} in "${hint}"`);
    }
    assert.match(hint, zip);
  }
  await page.select('#language', 'en');
  assertNoProblems(main);
});

test('several images, chosen at once and then dropped, are read one after another', async () => {
  const { page } = main;
  await choose(page, image.first, image.noSignature);
  await drop(page, [{ bytes: readFileSync(image.shortProg), name: 'dropped.d88' }]);
  const first = await resultFor(page, 'first.d88');
  const second = await resultFor(page, 'no-signature.d88');
  const dropped = await resultFor(page, 'dropped.d88');
  assert.equal(first.files.length, 14);
  assert.equal(second.files.length, 0);
  assert.equal(dropped.files.find((f) => f.name === 'PROG').verdict, 'short');
  // The newest choice on top, the images of one choice in the order
  // chosen, each with a line at the top; the newest heading focused once
  // it is in.
  assert.deepEqual(
    await page.$$eval('section.result', (s) => s.map((x) => x.dataset.image)),
    ['dropped.d88', 'first.d88', 'no-signature.d88'],
  );
  assert.deepEqual(
    await page.$$eval('#overview li', (items) => items.map((li) => li.textContent)),
    [dropped, first, second].map((r) => `${r.heading}: ${r.summary.split(/\n+/)[0]}`),
  );
  assert.equal(
    await page.evaluate(() => document.activeElement.closest('section.result')?.dataset.image),
    'dropped.d88',
  );
  // The heading the page focused has no focus box; a control the keyboard
  // reaches keeps one.
  assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'none');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), 'solid');
  assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), false);
  await shoot(page, 'two-images');
  await closeAll(page);
  assertNoProblems(main);
});

test("a file's name reaches neither program: lines in it forge nothing, and the page shows it escaped", async () => {
  const { page } = main;
  const forged = 'forged\nsize: 0 bytes\ndisks: 0\n\x1b]0;title\x07.d88';
  const shown = 'forged\\x0Asize: 0 bytes\\x0Adisks: 0\\x0A\\x1B]0;title\\x07.d88';
  const leading = '-t.d88';
  await drop(page, [
    { bytes: demo, name: forged },
    { bytes: demo, name: leading },
  ]);
  for (const [name, expected] of [
    [forged, shown],
    [leading, leading],
  ]) {
    const result = await resultFor(page, name);
    assert.equal(result.summary.replace(/\n+/g, ' '), `${texts.en.filesCut(14, 14)} ${texts.en.fromDisks([0])}`, expected);
    assert.equal(result.files.length, 14);
    assert.equal(result.heading, expected);
    assert.deepEqual(result.imageFacts.slice(0, 2), [expected, texts.en.values.bytes(2172896)]);
    assert.equal(result.downloadAll, texts.en.downloadAll(expected.replace(/\.d88$/, '.zip')).join(''));
  }
  assert.equal(await page.$eval('#status', (s) => s.textContent), texts.en.ready(leading, 14));
  await shoot(page, 'forged-name');
  await closeAll(page);
  assertNoProblems(main);
});

test('an image of 2 GiB or more is refused before it is read, naming the console cutter', async () => {
  const { page } = main;
  const size = 2 ** 31;
  const path = join(images, 'huge.d88');
  const file = openSync(path, 'w');
  ftruncateSync(file, size); // sparse: no disk space taken
  closeSync(file);
  await choose(page, path);
  const result = await resultFor(page, 'huge.d88');
  assert.equal(result.state, 'too-large');
  assert.equal(result.summary.replace(/\n+/g, ' '), texts.en.tooLarge(size).join(' '));
  assert.match(result.summary, /console cutter/);
  assert.equal(await page.$eval('#status', (s) => s.textContent), texts.en.tooLargeStatus('huge.d88'));
  await shoot(page, 'too-large');
  // The next image is read as ever.
  await choose(page, image.demo);
  assert.equal((await resultFor(page, 'demo.d88')).files.length, 14);
  rmSync(path);
  await closeAll(page);
  assertNoProblems(main);
});

// A cell of a disk's map, as the page drew it (a map open from the start
// is drawn in a task of its own, after the result is in).
async function lookAtCell(page, selector) {
  await page.waitForSelector(selector);
  return page.$eval(selector, (g) => {
    const rect = getComputedStyle(g.querySelector('rect'));
    return {
      classes: g.getAttribute('class'),
      mark: g.querySelector('text').textContent,
      fill: rect.fill,
      dashed: rect.strokeDasharray !== 'none',
      corner: g.querySelector('.flag') !== null,
    };
  });
}

async function tipOver(page, selector) {
  await (await page.waitForSelector(selector)).hover();
  return page.$eval('#map-tip', (tip) => (tip.hidden ? null : tip.textContent));
}

test("the map of a damaged disk A: PROG's sectors in PROG's colour, the missing and the flagged marked, each named", async () => {
  const { page } = main;
  await choose(page, image.damaged);
  const result = await resultFor(page, 'damaged.d88');
  assert.deepEqual(
    result.files.filter((f) => f.verdict !== 'complete').map((f) => [f.name, f.verdict, f.where]),
    [['PROG', 'short', texts.en.shortAt({ track: 150, c: 75, h: 0, r: 3, n: 1 })]],
  );
  const disk = 'section.result[data-image="damaged.d88"] .disk-block[data-disk="0"]';
  const cell = (track, r) => `${disk} svg.map g.cell[data-track="${track}"][data-r="${r}"]`;
  const swatch = (cut) => page.$eval(`${disk} .legend li[data-cut="${cut}"] rect`, (r) => getComputedStyle(r).fill);

  const prog = await lookAtCell(page, cell(150, 2));
  assert.equal(prog.mark, 'P');
  assert.equal(prog.fill, await swatch('PROG'), "a sector of PROG has PROG's colour");
  const data = await lookAtCell(page, cell(12, 22));
  assert.equal(data.fill, await swatch('DATA'));
  assert.notEqual(data.fill, prog.fill);
  // Marked by more than colour: a mark of its own, a dashed edge, a corner.
  const missing = await lookAtCell(page, cell(150, 3));
  assert.match(missing.classes, /\bk-missing\b/);
  assert.deepEqual([missing.mark, missing.dashed], ['!', true]);
  const flagged = await lookAtCell(page, cell(13, 2));
  assert.deepEqual([flagged.mark, flagged.corner], ['*', true]);
  assert.equal((await lookAtCell(page, cell(1, 1))).mark, 'I', 'the identification sector');
  const legend = await page.$$eval(`${disk} .legend li`, (items) => items.map((li) => li.textContent.trim()));
  const dataStart = { track: 12, c: 6, h: 0, r: 22, n: 1 };
  for (const words of [texts.en.legendCut('DATA', dataStart), texts.en.legend.idSector, texts.en.legend.missing, texts.en.legend.flagged]) {
    assert.ok(legend.some((l) => l.endsWith(words)), `the legend has ${words}: ${legend}`);
  }

  // The pointer names a sector.
  assert.equal(await tipOver(page, cell(150, 2)), 'track 150 = C 75 H 0 · C 75 H 0 R 2 N 1 · 256 bytes · file PROG');
  assert.equal(await tipOver(page, cell(150, 3)), 'track 150 = C 75 H 0 · C 75 H 0 R 3 N 1 · no such sector · missing · file PROG');
  assert.equal(
    await tipOver(page, cell(13, 2)),
    'track 13 = C 6 H 1 · C 6 H 1 R 2 N 1 · 256 bytes · status: data CRC error · flagged · file DATA',
  );
  await page.mouse.move(0, 0);
  assert.equal(await page.$eval('#map-tip', (tip) => tip.hidden), true);

  // So do the keyboard's cursor and its words for a screen reader.
  const side0 = `${disk} svg.map[data-side="0"]`;
  const spoken = () => page.$eval(`${disk} .map-panel:first-child [aria-live]`, (p) => p.textContent);
  await page.$eval(side0, (svg) => svg.focus());
  assert.match(await spoken(), /^track 0 = C 0 H 0 · C 0 H 0 R 1 N 0 · 128 bytes/);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  assert.match(await spoken(), /^track 2 = C 1 H 0 · C 1 H 0 R 2 N 1 · 256 bytes/);
  assert.equal(await page.$eval('#map-tip', (tip) => tip.textContent), await spoken());

  // The same map as text.
  const text = await page.$eval(`${disk} .map-text pre`, (pre) => pre.textContent);
  assert.match(text, /^150 C 75 H 0  PP!-{23}\.$/m, 'PROG breaks off at R 3, never reaches R 4 on; R 27 is read by no cut');
  assert.match(text, /^151 C 75 H 1  -{26}$/m, 'the rest of PROG is not reached');
  // Rows by cylinder, and a legend made from the cut table.
  assert.equal(await page.$eval(`${disk} svg.map[data-side="0"] .row-label`, (l) => l.textContent), 'C 0');
  assert.ok(legend.some((l) => l.endsWith(texts.en.legendCut('PROG', { track: 150, c: 75, h: 0, r: 1, n: 1 }))), String(legend));
  assert.ok(legend.some((l) => l.endsWith(texts.en.legend.notReachedByCut)), String(legend));
  const after = await lookAtCell(page, cell(150, 4));
  assert.match(after.classes, /\bk-notReachedByCut\b/);
  assert.equal(after.fill, await swatch('PROG'), "a sector PROG did not reach has PROG's colour");
  await shoot(page, 'damaged');
  await closeAll(page);
  assertNoProblems(main);
});

test('on a phone: the newest result on top, its summary and "download all" on the screen at once', async () => {
  const { page } = main;
  await page.setViewport({ width: 390, height: 844 });
  try {
    await choose(page, image.demo);
    await resultFor(page, 'demo.d88');
    await choose(page, image.shortProg);
    await resultFor(page, 'short-prog.d88');
    const seen = await page.evaluate(() => {
      const section = document.querySelector('section.result');
      const onScreen = (element) => {
        const r = element.getBoundingClientRect();
        return r.top >= 0 && r.bottom <= window.innerHeight;
      };
      return {
        first: section.dataset.image,
        focused: section.contains(document.activeElement),
        summary: onScreen(section.querySelector('.summary')),
        downloadAll: onScreen(section.querySelector('.download-all')),
        pageWidth: document.documentElement.scrollWidth,
      };
    });
    assert.deepEqual(seen, { first: 'short-prog.d88', focused: true, summary: true, downloadAll: true, pageWidth: 390 });
    await shoot(page, 'phone');
  } finally {
    await page.setViewport({ width: 1280, height: 900 });
  }
  await closeAll(page);
  assertNoProblems(main);
});

test('64 disks (about 70 MB): the same files, and the page never stalls while it reads', async () => {
  const { page } = main;
  const native = cutNatively(image.sixtyFour);
  assert.equal(native.files.size, 14);
  await page.evaluate(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
    }).observe({ type: 'longtask' });
  });
  await choose(page, image.sixtyFour);
  const result = await resultFor(page, '64-disks.d88', 120000);
  const longest = await page.evaluate(() => window.longestTask);
  assert.ok(longest < 200, `the longest task on the page's main thread took ${longest} ms`);
  assert.equal(result.messages.filter((m) => m.text === 'Disk A を認識しました.').length, 64);
  assertSameMessages(result, native);
  assert.equal(result.disks.length, 64);
  assertSameFiles((await downloadAll(main, '64-disks.d88')).files, native.files);

  // d88info describes the first 65,536 sectors one by one; the last disk's
  // map is drawn from its marks, and its tips say less.
  const last = 'section.result[data-image="64-disks.d88"] .disk-block[data-disk="63"]';
  await page.$eval(`${last} > summary`, (s) => s.click());
  await page.$eval(`${last} .map-part > summary`, (s) => s.click());
  const cell = `${last} svg.map g.cell[data-track="150"][data-position="1"]`;
  const prog = await lookAtCell(page, cell);
  assert.deepEqual([prog.mark, prog.classes], ['P', 'cell k-cut c0']);
  assert.equal(await page.$eval(cell, (g) => g.hasAttribute('data-r')), false);
  assert.equal(prog.fill, await page.$eval(`${last} .legend li[data-cut="PROG"] rect`, (r) => getComputedStyle(r).fill));
  assert.equal(await tipOver(page, cell), 'track 150 = C 75 H 0 · sector 1 of 26 by R · file PROG');
  assert.equal(await tipOver(page, `${last} svg.map g.cell[data-track="1"][data-position="1"]`), 'track 1 = C 0 H 1 · sector 1 of 26 by R · identification sector · no file');
  assert.equal(await page.$eval(`${last} .marks-only`, (p) => p.textContent), texts.en.mapMarksOnly);
  assert.match(await page.$eval(`${last} .map-text pre`, (pre) => pre.textContent), /^150 C 75 H 0  P{26}$/m);
  await page.mouse.move(0, 0);
  await shoot(page, '64-disks');
  // Drawn again in each language, what the user unfolded stays unfolded.
  assert.deepEqual(await page.$$eval(`${last}, ${last} .map-part`, (parts) => parts.map((p) => p.open)), [true, true]);
  await closeAll(page);
  assertNoProblems(main);
});

test('64 damaged disks: every one unfolded, each map drawn when opened, and no task of the page over 200 ms, the language switch included', async () => {
  const { page } = main;
  await page.evaluate(() => {
    window.longestTask = 0;
    window.longTaskObserver?.disconnect();
    window.longTaskObserver = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
    });
    window.longTaskObserver.observe({ type: 'longtask' });
  });
  await choose(page, image.sixtyFourDamaged);
  await resultFor(page, '64-damaged.d88', 120000);
  const section = 'section.result[data-image="64-damaged.d88"]';
  const everyFactShown = (s) => document.querySelectorAll(`${s} .disk-block[open] .facts`).length === 64;
  await page.waitForFunction(everyFactShown, { timeout: 120000 }, section);
  // A map is drawn once it is opened: the last disk's.
  const last = `${section} .disk-block[data-disk="63"]`;
  assert.equal(await page.$(`${last} svg.map`), null);
  await page.$eval(`${last} .map-part > summary`, (s) => s.click());
  await page.waitForSelector(`${last} svg.map[data-side="1"]`);
  await page.select('#language', 'ja');
  await page.waitForFunction(everyFactShown, { timeout: 120000 }, section);
  await page.waitForSelector(`${last} svg.map[data-side="1"]`);
  await page.select('#language', 'en');
  await page.waitForFunction(everyFactShown, { timeout: 120000 }, section);
  // Let the observer hear of the last task.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
  const longest = await page.evaluate(() => window.longestTask);
  console.log(`timing 64-damaged.d88: longest main-thread task ${longest.toFixed(0)} ms`);
  assert.ok(longest < 200, `the longest task on the page's main thread took ${longest} ms`);
  await closeAll(page);
  assertNoProblems(main);
});

test('Japanese from the browser language, English by the switch', async () => {
  const context = await browser.createBrowserContext();
  const session = await openPage(context, pageUrl, { languages: ['ja-JP', 'ja', 'en'] });
  const { page } = session;
  const lead = () => page.$eval('.lead', (p) => p.textContent);
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'ja');
  assert.equal(await lead(), texts.ja.lead);
  await choose(page, image.shortProg);
  const result = await resultFor(page, 'short-prog.d88');
  assert.equal(result.summary.replace(/\n+/g, ' '), `${texts.ja.filesCut(14, 14)} ${texts.ja.fromDisks([0])} ${texts.ja.someShort(['PROG'])}`);
  assert.equal(result.files.find((f) => f.name === 'PROG').state, texts.ja.short(6656, 22528));
  assert.equal(result.files.find((f) => f.name === 'PROG').where, texts.ja.shortAt({ track: 151, c: 75, h: 1, r: 1, n: 1 }));

  // No English value on the Japanese page: only the console cutter's own
  // messages, names of files and disks, and words Japanese writes the same.
  await choose(page, image.damaged);
  await resultFor(page, 'damaged.d88');
  await page.mouse.move(0, 0);
  const tip = await tipOver(page, 'section.result[data-image="damaged.d88"] svg.map g.cell[data-track="13"][data-r="2"]');
  // Each piece of text on its own, but the marks of the maps.
  const shown = await page.$$eval('section.result', (sections) =>
    sections.flatMap((section) => {
      const texts = [];
      const walker = document.createTreeWalker(section, NodeFilter.SHOW_TEXT);
      while (walker.nextNode()) {
        if (!walker.currentNode.parentElement.closest('.console, h2, .map-text pre, .checksums pre, svg')) texts.push(walker.currentNode.data);
      }
      return texts;
    }),
  );
  for (const text of [...shown, tip]) {
    assert.deepEqual(englishIn(text.replace(/(short-prog|damaged)(-new)?\.(d88|zip)/g, '')), [], text);
  }

  await page.focus('#language');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
  assert.equal(await lead(), texts.en.lead);
  const again = await resultFor(page, 'short-prog.d88');
  assert.equal(again.files.find((f) => f.name === 'PROG').state, texts.en.short(6656, 22528));
  assertNoProblems(session);
  await context.close();
});

test('every control has a name a screen reader reads', async () => {
  const { page } = main;
  await choose(page, image.shortProg);
  await resultFor(page, 'short-prog.d88');
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const unnamed = [];
  const roles = new Set();
  const visit = (node) => {
    roles.add(node.role);
    if (['button', 'link', 'combobox', 'textbox', 'checkbox'].includes(node.role) && !node.name?.trim()) {
      unnamed.push(node.role);
    }
    for (const child of node.children ?? []) visit(child);
  };
  visit(tree);
  assert.deepEqual(unnamed, []);
  for (const role of ['button', 'link', 'combobox', 'table', 'columnheader', 'rowheader', 'heading', 'status']) {
    assert.ok(roles.has(role), `the page has a ${role}`);
  }
  const names = await page.$$eval('section.result a[download]', (links) => links.map((a) => a.getAttribute('aria-label')));
  assert.ok(names.includes('Download PROG'));
  await closeAll(page);
  assertNoProblems(main);
});

test('the page can load nothing: its own policy stops a request in the page and in its worker', async () => {
  const context = await browser.createBrowserContext();
  const session = await openPage(context, pageUrl);
  const { page } = session;
  const probe = () =>
    new Promise((done) => {
      const target = 'https://example.invalid/probe';
      self.addEventListener('securitypolicyviolation', (e) => done(e.violatedDirective), { once: true });
      fetch(target).then(
        () => done('fetched'),
        () => setTimeout(() => done('failed without a violation'), 1000),
      );
    });
  assert.equal(await page.evaluate(probe), 'connect-src');
  await page.waitForFunction(() => true);
  const [worker] = page.workers();
  assert.ok(worker, 'the page runs a worker');
  assert.equal(await worker.evaluate(probe), 'connect-src');
  // The probes' own violations are logged as console errors; no request
  // may have got out.
  assert.deepEqual(session.problems.filter((p) => p.startsWith('request:') || p.startsWith('uncaught')), []);
  await context.close();
});

// ------------------------------------------------- writing a new image

// The native cutter writing a new image: --to-d88, or --put with the
// files given (name to bytes). Yields its status, its lines of standard
// error and the new image's bytes, or null.
function writeNatively(imagePath, files = null) {
  const folder = mkdtempSync(join(work, 'native-write-'));
  const args = ['--to-d88', join(folder, 'new.d88'), imagePath];
  if (files) {
    const given = join(folder, 'files');
    mkdirSync(given);
    for (const [name, bytes] of files) writeFileSync(join(given, name), bytes);
    args.splice(0, 3, '--put', join(folder, 'new.d88'), '-C', given, imagePath);
  }
  const { run } = timed(nativeCutter, args, folder);
  const newPath = join(folder, 'new.d88');
  return {
    status: run.status,
    err: shiftJis.decode(run.stderr).split('\n').filter((l) => l !== ''),
    bytes: existsSync(newPath) ? readFileSync(newPath) : null,
  };
}

// Files dropped on the result's "put files back" panel.
async function dropToPut(page, name, files) {
  await page.evaluate(
    (selector, list) => {
      const zone = document.querySelector(selector);
      const data = new DataTransfer();
      for (const { base64, name: file } of list) {
        data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], file));
      }
      for (const type of ['dragenter', 'dragover', 'drop']) {
        zone.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
      }
    },
    `section.result[data-image=${cssString(name)}] .put-drop`,
    files.map(({ bytes, name: file }) => ({ base64: Buffer.from(bytes).toString('base64'), name: file })),
  );
}

// What the panel says each file goes back as.
function putRows(page, name) {
  return page.$$eval(`section.result[data-image=${cssString(name)}] .put-files tbody tr`, (rows) =>
    Object.fromEntries(rows.map((row) => [row.dataset.putFile, row.dataset.from])),
  );
}

async function writtenAnswer(page, name) {
  const selector = `section.result[data-image=${cssString(name)}] .put-part .written`;
  await page.waitForSelector(selector, { timeout: 60000 });
  return page.$eval(selector, (part) => ({
    good: part.classList.contains('good'),
    lines: [...part.querySelectorAll('.console .line')].map((line) => line.textContent),
  }));
}

test('put files back: cut, edit, put, cut again gives the edited files, as the console does', async () => {
  const { page } = main;
  const native = cutNatively(image.demo);
  await choose(page, image.demo);
  await resultFor(page, 'demo.d88');
  assert.equal(await page.$('section.result[data-image="demo.d88"] .to-d88'), null, 'a D88 image is offered as it is');

  // MUS03 edited, dropped on its own; MUS07 edited inside a zip, beside a
  // file that is none of the fourteen.
  const mus03 = Buffer.from(native.files.get('MUS03'));
  mus03.write('edited', 0);
  const mus07 = Buffer.from(native.files.get('MUS07'));
  mus07.write('in a zip', 100);
  const zip = zipSync({ 'edited/MUS07': new Uint8Array(mus07), 'edited/notes.txt': new TextEncoder().encode('notes') });
  await dropToPut(page, 'demo.d88', [
    { name: 'MUS03', bytes: mus03 },
    { name: 'edits.zip', bytes: zip },
  ]);
  await page.waitForSelector('section.result[data-image="demo.d88"] tr[data-put-file="MUS07"][data-from="given"]');
  const rows = await putRows(page, 'demo.d88');
  assert.equal(rows.MUS03, 'given');
  assert.equal(rows.MUS07, 'given');
  assert.equal(Object.values(rows).filter((from) => from === 'cut').length, 12);
  assert.match(
    await page.$eval('section.result[data-image="demo.d88"] .put-left', (p) => p.textContent),
    /edited\/notes\.txt/,
  );

  const edited = new Map(native.files);
  edited.set('MUS03', mus03);
  edited.set('MUS07', mus07);
  const put = await main.download(() =>
    page.$eval('section.result[data-image="demo.d88"] .put-download', (b) => b.click()),
  );
  assert.equal(put.name, 'demo-new.d88');
  const nativePut = writeNatively(image.demo, edited);
  assert.equal(nativePut.status, 0);
  assert.ok(put.bytes.equals(nativePut.bytes), 'the new image is the one the console cutter writes');
  const answer = await writtenAnswer(page, 'demo.d88');
  assert.ok(answer.good);
  assert.deepEqual(
    answer.lines.filter((l) => l.startsWith('putting')),
    [...native.out.map((l) => l.replace('cutting', 'putting'))],
  );
  await shoot(page, 'put');

  // The new image, cut again in the page, gives the edited files.
  const again = writeImage('demo-new.d88', put.bytes);
  await choose(page, again);
  await resultFor(page, 'demo-new.d88');
  assertSameFiles((await downloadAll(main, 'demo-new.d88')).files, edited);

  // A file longer than its run: refused with the console's words, and
  // nothing downloaded.
  await dropToPut(page, 'demo.d88', [{ name: 'MUS07', bytes: Buffer.alloc(513, 0x41) }]);
  await page.waitForFunction(
    () => !document.querySelector('section.result[data-image="demo.d88"] .put-part .written'),
  );
  await page.$eval('section.result[data-image="demo.d88"] .put-download', (b) => b.click());
  const refused = await writtenAnswer(page, 'demo.d88');
  const tooLong = new Map(edited);
  tooLong.set('MUS07', Buffer.alloc(513, 0x41));
  const nativeRefusal = writeNatively(image.demo, tooLong);
  assert.equal(nativeRefusal.status, 1);
  assert.equal(nativeRefusal.bytes, null);
  assert.equal(refused.good, false);
  const withoutPaths = (lines) => lines.map((l) => l.replace(/\S*\/(MUS07|new\.d88)/g, '$1'));
  assert.deepEqual(withoutPaths(refused.lines), withoutPaths(nativeRefusal.err));
  assert.ok(refused.lines.includes('cutter: cannot put /files/MUS07: it is 513 bytes long, its run only 512'));
  await shoot(page, 'put-refused');
  await closeAll(page);
  assertNoProblems(main);
});

test('an NFD or FDI image downloaded as D88 is what the console cutter --to-d88 writes', async () => {
  const { page } = main;
  const wanted = image.containers.filter((path) => /\.(nfd|fdi)$/.test(path));
  assert.ok(wanted.length >= 3, 'NFD r0, NFD r1 and FDI images are made');
  for (const path of wanted) {
    const name = basename(path);
    await choose(page, path);
    await resultFor(page, name);
    const got = await main.download(() =>
      page.$eval(`section.result[data-image=${cssString(name)}] .to-d88`, (b) => b.click()),
    );
    assert.equal(got.name, name.replace(/\.[^.]*$/, '.d88'));
    const native = writeNatively(path);
    assert.equal(native.status, 0);
    assert.ok(got.bytes.equals(native.bytes), `${name}: the page's D88 is the console's`);
    if (name.endsWith('.fdi')) await shoot(page, 'to-d88');
    // Cut in the page, the D88 gives the container's files.
    const converted = writeImage(`${name}.d88`, got.bytes);
    await choose(page, converted);
    await resultFor(page, `${name}.d88`);
    assertSameFiles((await downloadAll(main, `${name}.d88`)).files, cutNatively(path).files);
    await closeAll(page);
  }
  assertNoProblems(main);
});

test('time from choosing an image to its files ready, beside the native cutter', async () => {
  const { page } = main;
  for (const [path, name] of [
    [image.demo, 'demo.d88'],
    [image.sixtyFour, '64-disks.d88'],
  ]) {
    const native = cutNatively(path, 5);
    const pageMs = [];
    for (let i = 0; i < 3; ++i) {
      await choose(page, path);
      pageMs.push((await resultFor(page, name, 120000)).ms);
      await closeAll(page);
    }
    timings.push({
      image: name,
      bytes: readFileSync(path).length,
      pageMs: median(pageMs),
      nativeMs: native.ms,
      nativeWithD88infoMs: native.withD88infoMs,
    });
  }
  assertNoProblems(main);
});
