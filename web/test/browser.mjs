// Drives the system's Chromium for the page's tests: a page that fails any
// request other than its own file, and notes every request, console error
// and uncaught exception; downloads caught into a folder.
import { accessSync, constants, mkdtempSync, readFileSync } from 'node:fs';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';

// CHROMIUM names the browser, else the first chromium on PATH. Nothing is
// ever downloaded.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const path = join(dir, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no chromium on PATH; set CHROMIUM to the browser to test with');
}

export async function launch(profileParent) {
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${mkdtempSync(join(profileParent, 'profile-'))}`,
  ];
  // Chromium's sandbox can't start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: findChromium(),
    headless: false, // the flag above says it
    pipe: true,
    args,
    defaultViewport: { width: 1280, height: 900 },
  });
}

// Opens the page in the context. The problems list collects whatever must
// not happen: a request for anything but the page itself, an error in the
// page's or its worker's console, an uncaught exception.
export async function openPage(context, pageUrl, { languages, downloads } = {}) {
  const page = await context.newPage();
  const problems = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    // blob: and data: URLs are the page's own bytes, not the network.
    if (url === pageUrl || url.startsWith('blob:') || url.startsWith('data:')) {
      void request.continue();
      return;
    }
    problems.push(`request: ${url}`);
    void request.abort('blockedbyclient');
  });
  const noteConsole = (where) => (message) => {
    if (message.type() === 'error') problems.push(`${where} console error: ${message.text()}`);
  };
  page.on('console', noteConsole('page'));
  page.on('pageerror', (error) => problems.push(`uncaught: ${error.message}`));
  page.on('workercreated', (worker) => worker.on('console', noteConsole('worker')));
  if (languages) {
    await page.evaluateOnNewDocument((list) => {
      Object.defineProperty(navigator, 'languages', { get: () => list });
      Object.defineProperty(navigator, 'language', { get: () => list[0] });
    }, languages);
  }
  // Scrollbars that overlay the page, as on a phone, so that a page 390 px
  // wide lays out in all of its 390 px.
  await (await page.createCDPSession()).send('Emulation.setScrollbarsHidden', { hidden: true });
  await page.goto(pageUrl, { waitUntil: 'load' });
  const downloader = downloads ? await catchDownloads(page, context, downloads) : null;
  return { page, problems, download: downloader };
}

// Downloads land in a fresh folder each; download(trigger) runs the
// trigger and yields the saved file's name and bytes.
async function catchDownloads(page, context, parent) {
  const session = await page.browser().target().createCDPSession();
  let waiting = null;
  session.on('Browser.downloadWillBegin', (event) => {
    if (waiting) waiting.name = event.suggestedFilename;
  });
  session.on('Browser.downloadProgress', (event) => {
    if (!waiting) return;
    if (event.state === 'completed') waiting.resolve();
    if (event.state === 'canceled') waiting.reject(new Error('the download was cancelled'));
  });
  return async (trigger) => {
    const folder = mkdtempSync(join(parent, 'download-'));
    await session.send('Browser.setDownloadBehavior', {
      behavior: 'allow',
      downloadPath: folder,
      eventsEnabled: true,
      ...(context.id ? { browserContextId: context.id } : {}),
    });
    const done = new Promise((resolve, reject) => {
      waiting = { resolve, reject, name: null };
    });
    const timer = setTimeout(() => waiting.reject(new Error('no download within 30 s')), 30000);
    try {
      await trigger();
      await done;
    } finally {
      clearTimeout(timer);
    }
    const name = waiting.name;
    waiting = null;
    return { name, bytes: readFileSync(join(folder, name)) };
  };
}
