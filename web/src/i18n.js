// The page's own words, in English and Japanese. What the programs write
// is shown as they wrote it, in neither list.

const plural = (n, one, many) => `${n.toLocaleString('en')} ${n === 1 ? one : many}`;
const count = (n) => n.toLocaleString('ja');
const address = ({ track, c, h, r, n }) => `track ${track} C ${c} H ${h} R ${r} N ${n}`;
const addressJa = ({ track, c, h, r, n }) => `トラック ${track} C ${c} H ${h} R ${r} N ${n}`;

export const texts = {
  en: {
    title: 'cutter',
    lead:
      'Takes the program, data and music files off the disks of a D88 image, byte for byte, ' +
      'and tells what is on its disks.',
    language: 'Language',
    chooseHeading: 'Choose an image',
    dropHint:
      'Drop D88 images (.d88, .d77, any name) anywhere on this page, or choose them. ' +
      'Several images are read one after another.',
    choose: 'Choose images…',
    privacy:
      'Your images never leave this computer: everything runs inside this page, ' +
      'which loads nothing and sends nothing over the network.',
    dropHere: 'Drop the images to read them',
    noSupport: 'This browser cannot run the page: it needs WebAssembly and Web Workers.',
    pageError: (message) => `Something went wrong inside the page: ${message}`,

    reading: (name) => `${name}: reading…`,
    inspecting: (name) => `${name}: looking at the disks…`,
    cutting: (name) => `${name}: cutting the files…`,
    ready: (name, n) => `${name}: ${plural(n, 'file', 'files')} ready.`,
    readyNone: (name) => `${name}: done, no files cut.`,
    failedStatus: (name) => `${name}: could not be read.`,
    tooLargeStatus: (name) => `${name}: too large for the page.`,

    close: 'Close',
    closeLabel: (name) => `Close the result for ${name}`,

    empty: 'The file is empty: there is nothing on it to cut.',
    notD88: 'This is not a D88 image: no disk was found in it.',
    noTracks: 'This does not look like a D88 image: no track of any disk in it can be found.',
    noSoftware: (disks) =>
      `${plural(disks, 'disk', 'disks')} found, but none carries the disk signature: nothing to cut.`,
    notA: (letters) => `Disk ${letters} recognised; files are cut from disk A only.`,
    filesCut: (n) => `${plural(n, 'file', 'files')} cut.`,
    someShort: (n) =>
      `${n === 1 ? 'One of them' : `${n} of them`} could be read only in part; the rest is zero.`,
    someMissing: (n) =>
      `${plural(n, 'file', 'files')} could not be cut: ${n === 1 ? 'its' : 'their'} first sector can't be read.`,
    unreadable: 'The image could not be read.',
    failed: (message) => `The image could not be read: ${message}`,
    tooLarge: (size) => [
      `The image is ${plural(size, 'byte', 'bytes')}: the page can't hold an image of 2 GiB or more.`,
      'The console cutter reads it: run "cutter IMAGE" in the folder the files should go to.',
    ],

    filesHeading: 'Files',
    fileColumn: 'File',
    sizeColumn: 'Bytes',
    stateColumn: 'State',
    complete: 'complete',
    short: (got, want) => `short: ${got.toLocaleString('en')} of ${want.toLocaleString('en')} bytes read, then zero`,
    missing: "not cut: its first sector can't be read",
    shortAt: (at) => `breaks off at ${address(at)}, missing or short`,
    missingAt: (at) => address(at),
    downloadLabel: (name) => `Download ${name}`,
    downloadAll: (zip) => ['Download all (', zip, ')'],
    noFiles: 'No file was cut from this image.',

    messagesHeading: 'Messages of the cutter',
    messagesNote: 'As the console cutter writes them; standard error in colour.',
    noMessages: 'The cutter wrote nothing.',
    exitStatus: (n) => `Exit status ${n}.`,

    reportHeading: 'What is on the disks',
    imageHeading: 'The image',
    disk: (n) => `Disk ${n}`,
    diskLetter: (letter) => `disk ${letter}`,
    noSignature: 'no signature',
    verdicts: { complete: 'complete', short: 'short', missing: 'missing' },
    verdictCount: (n, verdict) => `${n} ${verdict}`,
    gist: (parts) => ` (${parts.join(', ')})`,
    rawReport: "d88info's report as text",
    reportErrors: 'd88info said',
    labels: {
      image: 'image',
      size: 'size',
      disks: 'disks',
      offset: 'offset',
      name: 'name',
      media: 'media',
      tracks: 'tracks',
      geometry: 'geometry',
      signature: 'signature',
      cuts: 'cuts',
      'write-protect': 'write-protect',
    },
  },

  ja: {
    title: 'cutter',
    lead:
      'D88 イメージのディスクから、プログラム・データ・音楽のファイルを 1 バイトも違えずに取り出し、' +
      'ディスクに何があるかを表示します。',
    language: '言語',
    chooseHeading: 'イメージを選ぶ',
    dropHint:
      'D88 イメージ（.d88、.d77、名前は問いません）をこのページのどこかにドロップするか、選んでください。' +
      '複数のイメージは順に読みます。',
    choose: 'イメージを選ぶ…',
    privacy:
      'イメージがこのコンピューターの外に出ることはありません。処理はすべてこのページの中で行われ、' +
      'ネットワークから何も読み込まず、何も送りません。',
    dropHere: 'ドロップすると読み込みます',
    noSupport: 'このブラウザーではこのページを使えません。WebAssembly と Web Worker が必要です。',
    pageError: (message) => `ページの内部でエラーが起きました: ${message}`,

    reading: (name) => `${name}: 読み込み中…`,
    inspecting: (name) => `${name}: ディスクを調べています…`,
    cutting: (name) => `${name}: ファイルを切り出しています…`,
    ready: (name, n) => `${name}: ${count(n)} 個のファイルを用意しました。`,
    readyNone: (name) => `${name}: 完了。切り出したファイルはありません。`,
    failedStatus: (name) => `${name}: 読めませんでした。`,
    tooLargeStatus: (name) => `${name}: このページで扱うには大きすぎます。`,

    close: '閉じる',
    closeLabel: (name) => `${name} の結果を閉じる`,

    empty: 'ファイルが空です。切り出すものはありません。',
    notD88: 'D88 イメージではありません。ディスクが 1 枚も見つかりませんでした。',
    noTracks: 'D88 イメージではないようです。どのディスクにも読めるトラックがありません。',
    noSoftware: (disks) =>
      `ディスクが ${count(disks)} 枚ありますが、どれにもディスクの署名がありません。切り出すものはありません。`,
    notA: (letters) => `Disk ${letters} を認識しました。ファイルを切り出すのはディスク A からだけです。`,
    filesCut: (n) => `${count(n)} 個のファイルを切り出しました。`,
    someShort: (n) => `そのうち ${count(n)} 個は一部しか読めず、残りはゼロで埋めています。`,
    someMissing: (n) => `${count(n)} 個のファイルは最初のセクターが読めないため、切り出せませんでした。`,
    unreadable: 'イメージを読めませんでした。',
    failed: (message) => `イメージを読めませんでした: ${message}`,
    tooLarge: (size) => [
      `このイメージは ${count(size)} バイトあります。このページでは 2 GiB 以上のイメージを扱えません。`,
      'コンソールの cutter なら読めます。ファイルを置くフォルダーで「cutter IMAGE」を実行してください。',
    ],

    filesHeading: 'ファイル',
    fileColumn: 'ファイル',
    sizeColumn: 'バイト数',
    stateColumn: '状態',
    complete: '完全',
    short: (got, want) => `不完全: ${count(got)} / ${count(want)} バイト、残りはゼロ`,
    missing: '切り出せず: 最初のセクターが読めません',
    shortAt: (at) => `${addressJa(at)} が欠落または短いため途切れています`,
    missingAt: (at) => addressJa(at),
    downloadLabel: (name) => `${name} をダウンロード`,
    downloadAll: (zip) => ['すべてダウンロード（', zip, '）'],
    noFiles: 'このイメージからは何も切り出せませんでした。',

    messagesHeading: 'cutter のメッセージ',
    messagesNote: 'コンソールの cutter が書くとおりに表示します。標準エラー出力は色付きです。',
    noMessages: 'cutter は何も出力しませんでした。',
    exitStatus: (n) => `終了ステータス ${n}。`,

    reportHeading: 'ディスクの中身',
    imageHeading: 'イメージ',
    disk: (n) => `ディスク ${n}`,
    diskLetter: (letter) => `ディスク ${letter}`,
    noSignature: '署名なし',
    verdicts: { complete: '完全', short: '不完全', missing: 'なし' },
    verdictCount: (n, verdict) => `${verdict} ${n}`,
    gist: (parts) => `（${parts.join('、')}）`,
    rawReport: 'd88info の出力（テキスト）',
    reportErrors: 'd88info のメッセージ',
    labels: {
      image: 'イメージ',
      size: 'サイズ',
      disks: 'ディスク数',
      offset: '位置',
      name: '名前',
      media: 'メディア',
      tracks: 'トラック',
      geometry: 'ジオメトリ',
      signature: '署名',
      cuts: '切り出し',
      'write-protect': '書き込み禁止',
    },
  },
};

// The first of the browser's languages that the page speaks, else English.
export function browserLanguage(languages) {
  for (const tag of languages || []) {
    const primary = String(tag).toLowerCase().split('-')[0];
    if (primary in texts) return primary;
  }
  return 'en';
}
