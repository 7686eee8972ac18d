// The page: a thin shell around d88info and the cutter, which run in a
// worker (see worker.js). It takes images from the button or a drop, shows
// what d88info says of each, the cutter's messages, and the files cut, one
// by one or all in a zip. What it makes of a run is worked out in
// outcome.js; this module puts it on the page, and start() (main.js)
// wires the page up.
import { unzipSync, zipSync } from 'fflate';
import { browserLanguage, texts } from './i18n.js';
import { cellsOf, legendOf, marksOnly, panelsOf, textOf } from './diskmap.js';
import {
  d88Name,
  diskFacts,
  diskGist,
  filesToPut,
  imageFacts,
  groupStreamSets,
  holdsStreamSet,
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
  writtenMessages,
  zipName,
} from './outcome.js';
import { nameOf } from './report.js';

/* global WORKER_SOURCE */

const storedLanguageKey = 'cutter-language';
let language = 'en';
let t = texts.en;

const results = [];
let nextId = 1;

// ---------------------------------------------------------------- helpers

function h(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === undefined || value === null || value === false) continue;
    if (name === 'class') element.className = value;
    else if (name.startsWith('on')) element.addEventListener(name.slice(2), value);
    else element.setAttribute(name, value === true ? '' : String(value));
  }
  for (const child of children.flat()) {
    if (child === undefined || child === null || child === false) continue;
    element.append(child instanceof Node ? child : String(child));
  }
  return element;
}

const byId = (id) => document.getElementById(id);

// The status line says the last thing that happened, in the page's
// language: the words are looked up again when the language changes.
let status = null;

function setStatus(key, ...args) {
  status = { key, args };
  byId('status').textContent = t[key](...args);
}

function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = h('a', { href: url, download: name, hidden: true });
  document.body.append(link);
  link.click();
  link.remove();
  // The download has its own copy once it started.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// -------------------------------------------------------------- languages

function storedLanguage() {
  try {
    return localStorage.getItem(storedLanguageKey);
  } catch {
    return null; // storage may be off for pages opened from disk
  }
}

function setLanguage(next, remember) {
  language = next in texts ? next : 'en';
  t = texts[language];
  // The results are drawn again first: a change of the page's language
  // lays the whole page out again, which is quick once the disks' maps of
  // the other language are gone and those of this one are still to come.
  hideTip();
  for (const result of results) renderResult(result);
  document.documentElement.lang = language;
  byId('language').value = language;
  for (const element of document.querySelectorAll('[data-text]')) {
    element.textContent = t[element.dataset.text];
  }
  document.body.dataset.dropText = t.dropHere;
  document.title = t.title;
  if (remember) {
    try {
      localStorage.setItem(storedLanguageKey, language);
    } catch {
      // not remembered, which is all
    }
  }
  if (status) setStatus(status.key, ...status.args);
}

// ----------------------------------------------------------------- worker

let worker = null;
let running = null;
const waiting = [];

function startWorker() {
  const url = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: 'text/javascript' }));
  worker = new Worker(url);
  worker.onmessage = (event) => onWorkerMessage(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    // The worker is in an unknown state: the image it had fails, and a
    // new worker takes the rest.
    worker.terminate();
    URL.revokeObjectURL(url);
    worker = null;
    if (running) finishFailed(running, event.message || 'the worker stopped');
    for (const [id, answer] of writes) {
      writes.delete(id);
      answer({ type: 'failed', message: event.message || 'the worker stopped' });
    }
  };
}

function startNext() {
  if (running || waiting.length === 0) return;
  running = waiting.shift();
  try {
    if (!worker) startWorker();
    worker.postMessage({ id: running.id, ...running.input });
  } catch (error) {
    finishFailed(running, String(error?.message ?? error));
  }
}

function onWorkerMessage(message) {
  const answer = writes.get(message.id);
  if (answer) {
    writes.delete(message.id);
    answer(message);
    return;
  }
  const result = running;
  if (!result || message.id !== result.id) return;
  if (message.type === 'progress') {
    result.stage = message.stage;
    renderResult(result);
    setStatus(message.stage, result.shown);
    return;
  }
  if (message.type === 'failed') {
    finishFailed(result, message.message);
    return;
  }
  if (result.closed) {
    running = null;
    startNext();
    return;
  }
  result.readyAt = performance.now();
  try {
    result.outcome = understand(message, result.name);
    for (const file of result.outcome.files) {
      file.url = URL.createObjectURL(new Blob([file.bytes], { type: 'application/octet-stream' }));
    }
  } catch (error) {
    finishFailed(result, String(error?.message ?? error));
    return;
  }
  result.state = 'done';
  // The image is read again to write it as D88 or with files put back.
  result.source = result.input;
  result.input = null;
  running = null;
  renderResult(result);
  const n = result.outcome.files.length;
  if (n > 0) setStatus('ready', result.shown, n);
  else setStatus('readyNone', result.shown);
  present(result);
  startNext();
}

function finishFailed(result, message) {
  result.readyAt = performance.now();
  result.state = 'failed';
  result.failure = message;
  running = null;
  renderResult(result);
  setStatus('failedStatus', result.shown);
  present(result);
  startNext();
}

// The first of the images chosen last; they are listed under it in the
// order they were chosen, the newest choice on top of the page.
let newestBatch = null;

// The newest image's result is the one the user waits for: once it is in,
// its heading takes the focus and it is scrolled to where its summary and
// "download all" show, unless the user has moved on into another result
// (beyond the heading the page itself focused).
function present(result) {
  if (newestBatch !== result) return;
  const active = document.activeElement;
  if (active?.closest('section.result') && active.tagName !== 'H2') return;
  result.section.querySelector('h2').focus({ preventScroll: true });
  const top = result.section.getBoundingClientRect().top;
  const last = result.section.querySelector('.download-all') ?? result.section.querySelector('.summary');
  if (top < 0 || last.getBoundingClientRect().bottom > window.innerHeight) {
    result.section.scrollIntoView({ block: 'start' });
  }
}

// -------------------------------------------------------------- an image

// Chromium can't read a file of 2 GiB or more into the one buffer the
// programs are given (it says the file could not be read), so such an
// image is refused before it is read.
const largestImage = 2 ** 31 - 1;

// Whether a file's first bytes are those of a zip.
async function isZip(file) {
  const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  return head.length === 4 && head[0] === 0x50 && head[1] === 0x4b && head[2] === 0x03 && head[3] === 0x04;
}

// The images of a choice, each { name, folder, file, from }: a zip that
// holds a KryoFlux stream set gives its files (from names the zip), any
// other file is an image as it is; the programs say what a zip of other
// images is.
async function entriesOf(fileList) {
  const entries = [];
  for (const file of fileList) {
    const name = file.name || 'image.d88';
    const whole = { name, folder: '', file, from: null };
    if (file.size > largestImage || !(await isZip(file))) {
      entries.push(whole);
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const names = [];
    try {
      unzipSync(bytes, { filter: (entry) => void names.push(entry.name) });
    } catch {
      names.length = 0; // no zip after all
    }
    if (!holdsStreamSet(names)) {
      entries.push(whole);
      continue;
    }
    for (const [path, content] of Object.entries(unzipSync(bytes))) {
      if (path.endsWith('/')) continue; // a folder
      const slash = path.lastIndexOf('/');
      entries.push({ name: path.slice(slash + 1), folder: path.slice(0, slash + 1), file: new Blob([content]), from: name });
    }
  }
  return entries;
}

// The images are taken one choice after another, so that a choice read
// from a zip stays below one made after it.
let adding = Promise.resolve();

function addImages(fileList) {
  const chosenAt = performance.now();
  adding = adding.then(() => entriesOf(fileList)).then((entries) => addEntries(entries, chosenAt));
}

function addEntries(entries, chosenAt) {
  let firstRead = null;
  const above = byId('results').firstChild;
  newestBatch = null;
  for (const item of groupStreamSets(entries)) {
    // A stream set is shown by its first file's name and run on its files
    // named by their track digits.
    const first = item.entry ?? item.set.members[0];
    const input = item.entry
      ? { file: item.entry.file }
      : { set: item.set.members.map((m) => ({ name: streamFileName(m), file: m.file })) };
    const size = Math.max(...(item.entry ? [item.entry] : item.set.members).map((e) => e.file.size));
    const result = {
      id: nextId++,
      name: first.name,
      shown: printableName(first.name),
      input,
      origin: {
        from: first.from === null ? null : printableName(first.from),
        set: item.set
          ? { count: item.set.members.length, last: printableName(item.set.members[item.set.members.length - 1].name) }
          : null,
      },
      chosenAt,
      state: 'working',
      stage: 'reading',
      section: null,
    };
    results.push(result);
    newestBatch ??= result;
    result.section = h('section', { class: 'result', 'aria-labelledby': `result-${result.id}` });
    // The newest choice on top, where the user is looking, its images in
    // the order they were chosen.
    byId('results').insertBefore(result.section, above);
    if (size > largestImage) {
      result.state = 'too-large';
      result.size = size;
      result.input = null;
      setStatus('tooLargeStatus', result.shown);
    } else {
      waiting.push(result);
      firstRead ??= result;
    }
    renderResult(result);
    if (result.state === 'too-large') present(result);
  }
  if (firstRead) setStatus('reading', firstRead.shown);
  startNext();
}

function closeResult(result) {
  result.closed = true;
  const index = results.indexOf(result);
  if (index >= 0) results.splice(index, 1);
  const queued = waiting.indexOf(result);
  if (queued >= 0) waiting.splice(queued, 1);
  for (const file of result.outcome?.files ?? []) URL.revokeObjectURL(file.url);
  result.section.remove();
  renderOverview();
  byId('choose').focus();
}

// ------------------------------------------------------------- rendering

// Above the results, where there are several: a line for each, in the
// order of the page, its name and the first words of its summary.
function renderOverview() {
  let overview = byId('overview');
  if (!overview) {
    overview = h('ol', { id: 'overview', class: 'overview' });
    byId('results').before(overview);
  }
  const shown = [...byId('results').children]
    .map((section) => results.find((r) => r.section === section))
    .filter(Boolean);
  overview.hidden = shown.length < 2;
  overview.setAttribute('aria-label', t.overviewLabel);
  overview.replaceChildren(
    ...shown.map((result) => {
      let gist = t[result.stage]?.(result.shown) ?? '';
      if (result.state === 'failed') gist = t.failed(result.failure);
      else if (result.state === 'too-large') gist = t.tooLarge(result.size)[0];
      else if (result.state === 'done') gist = summaryOf(result.outcome, t).sentences[0];
      return h(
        'li',
        { 'data-image': result.name, 'data-state': result.state },
        h('a', { href: `#result-${result.id}` }, result.shown),
        `: ${gist}`,
      );
    }),
  );
}

function renderResult(result) {
  renderOverview();
  const section = result.section;
  section.replaceChildren();
  section.dataset.state = result.state;
  section.dataset.image = result.name;
  if (result.readyAt !== undefined) {
    section.dataset.ms = (result.readyAt - result.chosenAt).toFixed(1);
  }
  const headingId = `result-${result.id}`;
  section.append(
    h(
      'div',
      { class: 'result-head' },
      h('h2', { id: headingId, tabindex: '-1' }, result.shown),
      h(
        'button',
        {
          type: 'button',
          class: 'close',
          'aria-label': t.closeLabel(result.shown),
          onclick: () => closeResult(result),
        },
        t.close,
      ),
    ),
  );
  // Where the image came from, when it is more than the file chosen.
  const { set, from } = result.origin;
  if (set || from) {
    section.append(
      h(
        'p',
        { class: 'origin' },
        set ? t.streamSet(set.count, result.shown, set.last) : null,
        set && from ? ' ' : null,
        from ? t.fromZip(from) : null,
      ),
    );
  }
  if (result.state === 'working') {
    section.setAttribute('aria-busy', 'true');
    section.append(h('p', { class: 'progress' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), t[result.stage](result.shown)));
    return;
  }
  section.removeAttribute('aria-busy');
  if (result.state === 'failed') {
    section.append(h('div', { class: 'summary bad', role: 'alert' }, h('p', {}, t.failed(result.failure))));
    return;
  }
  if (result.state === 'too-large') {
    section.append(h('div', { class: 'summary bad', role: 'alert' }, t.tooLarge(result.size).map((s) => h('p', {}, s))));
    return;
  }
  const outcome = result.outcome;
  const summary = summaryOf(outcome, t);
  section.append(
    h('div', { class: `summary ${summary.tone}` }, summary.sentences.map((s) => h('p', {}, s))),
    h('div', { class: 'columns' }, renderFiles(result), renderMessages(result)),
    ...[renderToD88(result), renderPut(result)].filter(Boolean),
  );
  // Drawn again (in the other language), the report follows in a task of
  // its own, so that one of many disks does not hold the page.
  if (!result.reportDrawn) {
    result.reportDrawn = true;
    section.append(renderReport(result));
    return;
  }
  const slot = h('div', { class: 'report-part' });
  section.append(slot);
  drawSoon(() => {
    if (slot.isConnected) slot.replaceWith(renderReport(result));
  });
}

function renderFiles(result) {
  const { rows, files } = result.outcome;
  const headingId = `files-${result.id}`;
  const part = h('div', { class: 'files-part' }, h('h3', { id: headingId }, t.filesHeading));
  if (rows.length === 0) {
    part.append(h('p', { class: 'none' }, t.noFiles));
    return part;
  }
  if (files.length > 0) {
    const zip = zipName(result.shown);
    part.append(
      h(
        'p',
        {},
        h(
          'button',
          { type: 'button', class: 'primary download-all', onclick: () => downloadAll(result) },
          t.downloadAll(h('span', { class: 'zip' }, zip)),
        ),
      ),
    );
  }
  const body = rows.map((row) => {
    const verdict = row.file ? (row.cut?.verdict ?? 'unknown') : 'missing';
    const [state, where] = stateText(row, t);
    return h(
      'tr',
      { 'data-file': row.name, 'data-verdict': verdict, class: `verdict-${verdict}` },
      h(
        'th',
        { scope: 'row' },
        row.file
          ? h('a', { href: row.file.url, download: row.name, 'aria-label': t.downloadLabel(row.name) }, row.name)
          : row.name,
      ),
      h('td', { class: 'number' }, row.file ? row.file.bytes.length.toLocaleString(language) : '–'),
      h(
        'td',
        { class: 'state' },
        h('span', { class: 'mark', 'aria-hidden': 'true' }),
        state,
        where ? h('span', { class: 'where' }, where) : null,
      ),
    );
  });
  part.append(
    h(
      'table',
      { class: 'files', 'aria-labelledby': headingId },
      h(
        'thead',
        {},
        h(
          'tr',
          {},
          h('th', { scope: 'col' }, t.fileColumn),
          h('th', { scope: 'col', class: 'number' }, t.sizeColumn),
          h('th', { scope: 'col' }, t.stateColumn),
        ),
      ),
      h('tbody', {}, body),
    ),
  );
  // The files' checksums, to compare with a catalogue's: a line each, as
  // d88info prints them.
  const summed = files.filter((f) => f.checksums);
  if (summed.length > 0) {
    const width = Math.max(...summed.map((f) => f.name.length));
    part.append(
      folded(
        result,
        'checksums',
        false,
        { class: 'checksums' },
        h('summary', {}, t.checksumsHeading),
        h('pre', { tabindex: '0' }, summed.map((f) => `${f.name.padEnd(width)}  CRC32 ${f.checksums.crc32}  SHA-1 ${f.checksums.sha1}`).join('\n')),
      ),
    );
  }
  return part;
}

function downloadAll(result) {
  const mtime = new Date();
  const entries = {};
  for (const file of result.outcome.files) entries[file.name] = [file.bytes, { mtime }];
  saveBlob(new Blob([zipSync(entries, { level: 6 })], { type: 'application/zip' }), zipName(result.name));
}

// ------------------------------------------------- writing a new image

// The new images the worker is writing, by job id, each with the function
// that takes the worker's answer.
const writes = new Map();
let nextWrite = 1;

// Asks the worker for the D88 image of the result's image (files null) or
// for that image with the files put back; yields the worker's answer.
function writeNew(result, files) {
  const id = `write-${nextWrite++}`;
  return new Promise((answer) => {
    writes.set(id, answer);
    try {
      if (!worker) startWorker();
      worker.postMessage({ id, write: true, ...result.source, files });
    } catch (error) {
      writes.delete(id);
      answer({ type: 'failed', message: String(error?.message ?? error) });
    }
  });
}

// Runs one writing, keeping what the cutter said in state; saves the new
// image under name when it was written.
async function runWrite(result, state, files, name, focusClass) {
  state.busy = true;
  state.answer = null;
  renderResult(result);
  const answer = await writeNew(result, files);
  state.busy = false;
  state.answer = answer;
  if (answer.type === 'written' && answer.status === 0 && answer.bytes) {
    state.savedAs = name;
    saveBlob(new Blob([answer.bytes], { type: 'application/octet-stream' }), name);
  }
  if (result.closed) return;
  renderResult(result);
  result.section.querySelector(focusClass)?.focus();
}

// What the cutter said while writing: its lines as the console shows
// them, and whether the new image was written.
function renderAnswer(state) {
  const answer = state.answer;
  if (!answer) return null;
  if (answer.type !== 'written') return h('p', { class: 'summary bad', role: 'alert' }, t.writeFailed(answer.message));
  const ok = answer.status === 0 && answer.bytes;
  const lines = writtenMessages(answer.lines);
  return h(
    'div',
    { class: `written ${ok ? 'good' : 'bad'}`, role: ok ? 'status' : 'alert' },
    h('p', {}, ok ? t.written(state.savedAs) : t.notWritten(answer.status)),
    lines.length > 0
      ? h(
          'pre',
          { class: 'console', tabindex: '0' },
          lines.flatMap((m, i) => [
            i > 0 ? '\n' : null,
            h(
              'span',
              {
                class: `line ${m.stream}${/^warning:/.test(m.text) ? ' warning' : ''}`,
                lang: /[^\x00-\x7f]/.test(m.text) ? 'ja' : undefined,
              },
              m.text,
            ),
          ]),
        )
      : null,
  );
}

// Of an image in another container: its D88 image, as cutter --to-d88
// writes it.
function renderToD88(result) {
  const image = result.outcome.image;
  if (!isOtherContainer(image) || !result.source) return null;
  const state = (result.toD88 ??= {});
  const name = d88Name(result.name);
  return h(
    'div',
    { class: 'to-d88-part' },
    h(
      'p',
      {},
      h(
        'button',
        {
          type: 'button',
          class: 'to-d88',
          disabled: state.busy,
          onclick: () => runWrite(result, state, null, name, '.to-d88'),
        },
        t.toD88(h('span', { class: 'zip' }, printableName(name))),
      ),
    ),
    h('p', { class: 'note' }, t.toD88Note(image.container)),
    state.busy ? h('p', { class: 'progress' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), t.writing) : null,
    renderAnswer(state),
  );
}

// Takes files (or zips of them) the user gave to put back.
async function givePutFiles(result, fileList) {
  const state = result.put;
  const given = [];
  for (const file of fileList) given.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
  const { files, left } = filesToPut(given, unzipSync);
  for (const [name, bytes] of files) state.given.set(name, bytes);
  state.left = left;
  state.answer = null;
  if (result.closed) return;
  renderResult(result);
  result.section.querySelector('.put-choose')?.focus();
}

// After a cut: the files given, the others as cut, put back into the
// image, as cutter --put does.
function renderPut(result) {
  const cut = result.outcome.files;
  if (cut.length === 0 || !result.source) return null;
  const state = (result.put ??= { given: new Map(), left: [] });
  const headingId = `put-${result.id}`;
  const name = putName(result.name);
  const input = h('input', {
    type: 'file',
    multiple: true,
    hidden: true,
    class: 'put-input',
    onchange: (event) => {
      const list = [...event.target.files];
      event.target.value = '';
      void givePutFiles(result, list);
    },
  });
  const zone = h(
    'div',
    { class: 'put-drop' },
    h('p', {}, t.putDrop),
    h('p', {}, h('button', { type: 'button', class: 'put-choose', onclick: () => input.click() }, t.putChoose), input),
  );
  // A drop here is files to put back, not images to read.
  for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
    zone.addEventListener(type, (event) => {
      if (![...(event.dataTransfer?.types ?? [])].includes('Files')) return;
      event.preventDefault();
      event.stopPropagation();
      if (type === 'dragover') event.dataTransfer.dropEffect = 'copy';
      if (type === 'dragenter' || type === 'dragover') zone.classList.add('over');
      if (type === 'dragleave' || type === 'drop') zone.classList.remove('over');
      if (type === 'drop') void givePutFiles(result, [...event.dataTransfer.files]);
    });
  }
  const cutNames = new Set(cut.map((f) => f.name));
  const rows = putNames.map((file) => {
    const given = state.given.get(file);
    const from = given ? 'given' : cutNames.has(file) ? 'cut' : 'none';
    return h(
      'tr',
      { 'data-put-file': file, 'data-from': from },
      h('th', { scope: 'row' }, file),
      h('td', { class: 'number' }, given ? given.length.toLocaleString(language) : '–'),
      h('td', {}, t.putFrom[from]),
    );
  });
  return h(
    'section',
    { class: 'put-part', 'aria-labelledby': headingId },
    h('h3', { id: headingId }, t.putHeading),
    h('p', { class: 'note' }, t.putNote),
    zone,
    h(
      'table',
      { class: 'put-files', 'aria-labelledby': headingId },
      h(
        'thead',
        {},
        h(
          'tr',
          {},
          h('th', { scope: 'col' }, t.fileColumn),
          h('th', { scope: 'col', class: 'number' }, t.putSizeColumn),
          h('th', { scope: 'col' }, t.putFromColumn),
        ),
      ),
      h('tbody', {}, rows),
    ),
    state.left.length > 0 ? h('p', { class: 'note put-left' }, t.putLeft(state.left.map(printableName))) : null,
    h(
      'p',
      {},
      h(
        'button',
        {
          type: 'button',
          class: 'primary put-download',
          disabled: state.busy,
          onclick: () => runWrite(result, state, putFolder(cut, state.given), name, '.put-download'),
        },
        t.putDownload(h('span', { class: 'zip' }, printableName(name))),
      ),
    ),
    state.busy ? h('p', { class: 'progress' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), t.writing) : null,
    renderAnswer(state),
  );
}

function renderMessages(result) {
  const { messages, cutterStatus, runtimeMessages } = result.outcome;
  const headingId = `messages-${result.id}`;
  const part = h(
    'div',
    { class: 'messages-part' },
    h('h3', { id: headingId }, t.messagesHeading),
    h('p', { class: 'note' }, t.messagesNote),
  );
  if (messages.length === 0) {
    part.append(h('p', { class: 'none' }, t.noMessages));
  } else {
    // A line of the console each, LF between them as the cutter wrote.
    const lines = messages.flatMap((m, i) => [
      i > 0 ? '\n' : null,
      h(
        'span',
        {
          class: `line ${m.stream}${/^warning:/.test(m.text) ? ' warning' : ''}`,
          lang: /[^\x00-\x7f]/.test(m.text) ? 'ja' : undefined,
        },
        m.text,
      ),
    ]);
    part.append(h('pre', { class: 'console', tabindex: '0', 'aria-labelledby': headingId }, lines));
  }
  if (cutterStatus !== 0) part.append(h('p', { class: 'exit' }, t.exitStatus(cutterStatus)));
  if (runtimeMessages.length > 0) part.append(h('pre', { class: 'console' }, runtimeMessages.join('\n')));
  return part;
}

// A fold of a result (a disk, its map, the map as text) stays as the user
// left it when the result is drawn again, in the other language.
function folded(result, key, openFirst, attributes, ...children) {
  const unfolded = (result.unfolded ??= new Map());
  const part = h('details', { ...attributes, open: unfolded.get(key) ?? openFirst }, ...children);
  part.addEventListener('toggle', () => unfolded.set(key, part.open));
  return part;
}

function renderFacts(facts) {
  return h(
    'dl',
    { class: 'facts' },
    facts.map(([key, value]) => h('div', { 'data-fact': key }, h('dt', {}, t.labels[key]), h('dd', {}, value))),
  );
}

// Drawing that waits for a task of its own: a disk's facts and map take
// some 100 ms, and an image of 64 damaged disks would otherwise hold the
// page for seconds, when it is shown and at each change of language. A
// job whose part is gone from the page by its turn does nothing.
const drawQueue = [];

function drawNext() {
  const job = drawQueue.shift();
  if (job) job();
  if (drawQueue.length > 0) setTimeout(drawNext, 0);
}

function drawSoon(job) {
  drawQueue.push(job);
  if (drawQueue.length === 1) setTimeout(drawNext, 0);
}

function renderReport(result) {
  const { image, reportErrors } = result.outcome;
  const part = h('div', { class: 'report-part' }, h('h3', {}, t.reportHeading));
  part.append(
    h('section', { class: 'block image-block' }, h('h4', {}, t.imageHeading), renderFacts(imageFacts(result.outcome, t))),
  );
  const disks = image?.disks ?? [];
  // A few disks are shown whole; of many, those that have something wrong;
  // of a file that is no disk image, none.
  const few = disks.length <= 4 && !image?.notDiskImage;
  for (const [position, disk] of disks.entries()) {
    const name = nameOf(disk);
    const title = t.disk(disk.index);
    // A cut read from a table that does not match the file is complete
    // only as far as that table goes: its disk is shown as a damaged one.
    const damaged = (disk.cuts ?? []).some((c) => c.verdict !== 'complete' || c.fromMismatchedTable);
    const block = folded(
      result,
      `disk ${disk.index}`,
      few || (damaged && !image?.notDiskImage),
      { class: 'block disk-block', 'data-disk': disk.index },
      h(
        'summary',
        {},
        h('h4', {}, title, name ? h('span', { class: 'disk-name' }, ` "${name}"`) : ''),
        h('span', { class: 'disk-gist' }, diskGist(disk, t)),
      ),
    );
    // A disk's facts and map are made when it is first shown: of many
    // disks, most stay folded, and those open at first are drawn one a
    // task after the first, so that the page answers between them.
    // The toggle that an open block fires once it is on the page leaves
    // the drawing to its turn.
    let queued = false;
    const fill = () => {
      if (!block.open || block.childElementCount > 1 || !block.isConnected) return;
      // Of many disks, each map waits until it is unfolded: 64 maps
      // drawn at once are two million nodes, which hold the page for
      // seconds whenever it is laid out or drawn again.
      const map = renderMapPart(result, disk, mapOf(result, position), damaged && few);
      block.append(renderFacts(diskFacts(disk, t, wholeOf(image))), ...(map ? [map] : []));
    };
    block.addEventListener('toggle', () => {
      if (!queued) fill();
    });
    if (position === 0) {
      fill();
    } else if (block.open) {
      queued = true;
      drawSoon(() => {
        queued = false;
        fill();
      });
    }
    part.append(block);
  }
  if (reportErrors.length > 0) {
    part.append(h('p', {}, t.reportErrors), h('pre', { class: 'console' }, reportErrors.join('\n')));
  }
  return part;
}

// ------------------------------------------------------------------ maps

const svgNamespace = 'http://www.w3.org/2000/svg';
const cellWidth = 12;
const cellHeight = 12;
const labelWidth = 40;
const headHeight = 14;

function svg(tag, attributes = {}, ...children) {
  const element = document.createElementNS(svgNamespace, tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value !== undefined && value !== null) element.setAttribute(name, String(value));
  }
  element.append(...children.flat(Infinity).filter((c) => c !== null && c !== undefined));
  return element;
}

// The map of the report's position-th disk, read once from the JSON the
// worker sent it in.
const utf8 = new TextDecoder();

function mapOf(result, position) {
  const cache = (result.outcome.parsedMaps ??= new Map());
  if (!cache.has(position)) {
    const bytes = result.outcome.maps?.[position];
    cache.set(position, bytes ? JSON.parse(utf8.decode(bytes)) : null);
  }
  return cache.get(position);
}

// A cell: its colour by its kind and cut, its mark as in the text map,
// and a corner for a flagged record, so that colour is never the only sign.
function cellGraphic({ kind, cut, mark, flagged }, cutNames, attributes = {}) {
  const index = cutNames.indexOf(cut);
  return svg(
    'g',
    { class: `cell k-${kind}${index >= 0 ? ` c${index % 14}` : ''}`, ...attributes },
    svg('rect', { width: cellWidth - 1, height: cellHeight - 1 }),
    svg('text', { x: (cellWidth - 1) / 2, y: (cellHeight - 1) / 2 }, mark),
    flagged ? svg('path', { class: 'flag', d: `M${cellWidth - 5} 0h4v4z` }) : null,
  );
}

// The tip that names the sector under the pointer or the keyboard's
// cursor; one for the page.
function tipElement() {
  return byId('map-tip') ?? document.body.appendChild(h('div', { id: 'map-tip', class: 'map-tip', hidden: true }));
}

function showTip(text, box) {
  const tip = tipElement();
  tip.textContent = text;
  tip.hidden = false;
  const width = tip.offsetWidth;
  const left = Math.min(Math.max(4, box.left + box.width / 2 - width / 2), window.innerWidth - width - 4);
  const above = box.top - tip.offsetHeight - 6;
  tip.style.left = `${left}px`;
  tip.style.top = `${above >= 0 ? above : box.bottom + 6}px`;
}

function hideTip() {
  tipElement().hidden = true;
}

// One side's map: a picture of cells the pointer names, focusable, with
// the arrow keys moving a cursor from sector to sector, each named in the
// tip and to a screen reader.
function renderPanel(disk, panel, columns, cutNames, mapLegend) {
  const width = labelWidth + columns * cellWidth;
  const height = headHeight + panel.rows.length * cellHeight;
  const live = h('p', { class: 'visually-hidden', 'aria-live': 'polite' });
  const cells = [];
  const picture = svg(
    'svg',
    {
      viewBox: `0 0 ${width} ${height}`,
      width,
      height,
      class: 'map',
      tabindex: 0,
      role: 'group',
      'aria-label': panel.h === null ? t.mapHeading(disk.index) : t.mapLabel(disk.index, panel.h),
      'data-side': panel.h,
    },
    panel.rows.map((row, y) => {
      const top = headHeight + y * cellHeight;
      const label = svg('text', { x: labelWidth - 4, y: top + cellHeight / 2, class: 'row-label' }, `C ${row.c}`);
      if (!row.track) return label;
      // A track the disk lacks: a bar says so, under the cells cuts needed of it.
      const absent = row.track.absent
        ? svg('rect', { class: 'absent-track', x: labelWidth, y: top, width: columns * cellWidth - 1, height: cellHeight - 1, 'data-track': row.track.track })
        : null;
      const line = cellsOf(row.track, mapLegend)
        .slice(0, columns)
        .map((cell, x) => {
          const left = labelWidth + x * cellWidth;
          const flagged = cell.sector ? cell.sector.flags.length > 0 : cell.kind === 'flagged';
          const g = cellGraphic({ ...cell, flagged }, cutNames, {
            transform: `translate(${left} ${top})`,
            'data-track': row.track.track,
            'data-r': cell.sector?.r,
            'data-position': cell.position,
          });
          cells.push({ g, cell, track: row.track, x, y });
          return g;
        });
      const more = row.track.marks.length - columns;
      return [label, absent, ...line, more > 0 ? svg('text', { x: width - 1, y: top + cellHeight / 2, class: 'more' }, `+${more}`) : null];
    }),
  );
  const cursor = svg('rect', { class: 'cursor', width: cellWidth + 1, height: cellHeight + 1, visibility: 'hidden' });
  picture.append(cursor);

  // A cell that d88info gave by its mark alone is named by its place.
  const tipOf = ({ cell, track }) => (cell.sector ? t.tip(cell.sector, track) : t.tipOfMark(cell, track));
  let current = 0;
  const moveTo = (index) => {
    if (cells.length === 0) return;
    current = Math.max(0, Math.min(cells.length - 1, index));
    const entry = cells[current];
    cursor.setAttribute('x', labelWidth + entry.x * cellWidth - 1);
    cursor.setAttribute('y', headHeight + entry.y * cellHeight - 1);
    cursor.setAttribute('visibility', 'visible');
    live.textContent = tipOf(entry);
    showTip(tipOf(entry), entry.g.getBoundingClientRect());
  };
  // Up and down go to the nearest sector of the next row that has one.
  const vertical = (step) => {
    const { x, y } = cells[current];
    const rows = cells.filter((e) => (step > 0 ? e.y > y : e.y < y));
    if (rows.length === 0) return current;
    const row = step > 0 ? Math.min(...rows.map((e) => e.y)) : Math.max(...rows.map((e) => e.y));
    const inRow = cells.filter((e) => e.y === row);
    const best = inRow.reduce((a, b) => (Math.abs(b.x - x) < Math.abs(a.x - x) ? b : a));
    return cells.indexOf(best);
  };
  picture.addEventListener('focus', () => moveTo(current));
  picture.addEventListener('blur', () => {
    cursor.setAttribute('visibility', 'hidden');
    hideTip();
  });
  picture.addEventListener('keydown', (event) => {
    const next = {
      ArrowRight: () => current + 1,
      ArrowLeft: () => current - 1,
      ArrowDown: () => vertical(1),
      ArrowUp: () => vertical(-1),
      Home: () => 0,
      End: () => cells.length - 1,
    }[event.key];
    if (!next) return;
    event.preventDefault();
    moveTo(next());
  });
  picture.addEventListener('pointermove', (event) => {
    const g = event.target.closest?.('g.cell');
    const entry = g && cells.find((e) => e.g === g);
    if (entry) showTip(tipOf(entry), g.getBoundingClientRect());
    else hideTip();
  });
  picture.addEventListener('pointerleave', () => {
    if (document.activeElement === picture) moveTo(current);
    else hideTip();
  });
  return h('div', { class: 'map-panel' }, panel.h === null ? null : h('p', { class: 'side' }, t.mapSide(panel.h)), picture, live);
}

function renderLegend(legend, cutNames) {
  return h(
    'ul',
    { class: 'legend', 'aria-label': t.legendHeading },
    h('li', { class: 'tracks' }, t.legendTracks),
    legend.map((entry) =>
      h(
        'li',
        { 'data-kind': entry.kind, 'data-cut': entry.cut },
        svg(
          'svg',
          { viewBox: `0 0 ${cellWidth} ${cellHeight}`, width: cellWidth, height: cellHeight, 'aria-hidden': 'true' },
          cellGraphic({ ...entry, flagged: entry.kind === 'flagged' }, cutNames),
        ),
        ` ${entry.cut ? t.legendCut(entry.cut, entry.start) : t.legend[entry.kind]}`,
      ),
    ),
  );
}

// A disk's map, folded but where a cut breaks off, and drawn when it is
// first unfolded.
function renderMapPart(result, disk, map, open) {
  if (!map || map.tracks.length === 0) return null;
  const part = folded(result, `map ${disk.index}`, open, { class: 'map-part' }, h('summary', {}, h('h5', {}, t.mapHeading(disk.index))));
  const draw = () => {
    if (part.open && part.childElementCount === 1 && part.isConnected) part.append(...renderMap(result, disk, map));
  };
  // Opened by the user, it is drawn at once; open from the start, in a
  // task of its own after the disk's facts.
  let queued = part.open;
  part.addEventListener('toggle', () => {
    if (!queued) draw();
  });
  if (queued) {
    drawSoon(() => {
      queued = false;
      draw();
    });
  }
  return part;
}

// A disk's map: its legend, a picture for each side, and the same as text.
function renderMap(result, disk, map) {
  const mapLegend = result.outcome.mapLegend;
  const cutNames = mapLegend.filter((e) => e.cut).map((e) => e.cut);
  const { panels, columns, widest } = panelsOf(map);
  const legend = legendOf(map, mapLegend);
  const text = [...textOf(map), '', ...legend.map((e) => `${e.mark}  ${e.cut ?? t.legend[e.kind]}`)];
  return [
    h('p', { class: 'note' }, t.mapHelp),
    renderLegend(legend, cutNames),
    // Each side in a task of its own: a side is some 2,000 cells.
    h(
      'div',
      { class: 'map-panels' },
      panels.map((panel) => {
        const slot = h('div', { class: 'map-panel' });
        drawSoon(() => {
          if (slot.isConnected) slot.replaceWith(renderPanel(disk, panel, columns, cutNames, mapLegend));
        });
        return slot;
      }),
    ),
    widest > columns ? h('p', { class: 'note' }, t.mapWider(columns)) : null,
    marksOnly(map) ? h('p', { class: 'note marks-only' }, t.mapMarksOnly) : null,
    folded(result, `text ${disk.index}`, false, { class: 'map-text' }, h('summary', {}, t.mapAsText), h('pre', {}, text.join('\n'))),
  ].filter(Boolean);
}

// ------------------------------------------------------------------ start

function showPageError(message) {
  const banner = byId('page-error') ?? h('p', { id: 'page-error', class: 'summary bad', role: 'alert' });
  banner.textContent = t.pageError(message);
  byId('drop').after(banner);
}

export function start() {
  window.addEventListener('error', (event) => showPageError(event.message));
  window.addEventListener('unhandledrejection', (event) => showPageError(String(event.reason)));

  setLanguage(storedLanguage() ?? browserLanguage(navigator.languages ?? [navigator.language]), false);
  byId('language').addEventListener('change', (event) => setLanguage(event.target.value, true));

  if (typeof WebAssembly !== 'object' || typeof Worker !== 'function') {
    byId('choose').disabled = true;
    showPageError(t.noSupport);
    return;
  }
  const input = byId('file');
  byId('choose').addEventListener('click', () => input.click());
  input.addEventListener('change', () => {
    addImages([...input.files]);
    input.value = ''; // so that the same image can be chosen again
  });

  const hasFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  let depth = 0;
  document.addEventListener('dragenter', (event) => {
    if (!hasFiles(event)) return;
    depth += 1;
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (!hasFiles(event)) return;
    depth = Math.max(0, depth - 1);
    if (depth === 0) document.body.classList.remove('dragging');
  });
  document.addEventListener('dragover', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    if (!hasFiles(event)) return;
    event.preventDefault();
    depth = 0;
    document.body.classList.remove('dragging');
    addImages([...event.dataTransfer.files]);
  });

  // The worker compiles both programs while the user picks an image.
  startWorker();
}
