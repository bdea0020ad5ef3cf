// Every word the page shows, in the three languages it speaks: English,
// Simplified and Traditional Chinese. The page picks the first of the
// visitor's languages (navigator.languages) that it speaks, else English; a
// link carries no language, so it opens in its reader's. {name} in a string
// is filled in from the call's values.
'use strict';

self.VASTREME_STRINGS = Object.freeze({
  // --- The controls (index.html) ---
  wallLabel: {
    en: '3D Vastreme: a turning wall of extruded Chinese characters',
    'zh-Hans': '3D Vastreme：一面转动的立体汉字墙',
    'zh-Hant': '3D Vastreme：一面轉動的立體漢字牆',
  },
  loading: { en: 'Loading the wall…', 'zh-Hans': '正在载入字墙…', 'zh-Hant': '正在載入字牆…' },
  notesLabel: {
    en: 'Characters the wall cannot show',
    'zh-Hans': '字墙无法显示的字符',
    'zh-Hant': '字牆無法顯示的字元',
  },
  textLabel: { en: 'Your text for the wall', 'zh-Hans': '要在字墙上显示的文字', 'zh-Hant': '要在字牆上顯示的文字' },
  textPlaceholder: {
    en: 'Your text, or drop a .txt file on the page',
    'zh-Hans': '输入文字，或把 .txt 文件拖到页面上',
    'zh-Hant': '輸入文字，或把 .txt 檔案拖到頁面上',
  },
  droppedPlaceholder: { en: '{name} ({bytes} bytes)', 'zh-Hans': '{name}（{bytes} 字节）', 'zh-Hant': '{name}（{bytes} 位元組）' },
  linkPlaceholder: { en: 'The link’s text ({bytes} bytes)', 'zh-Hans': '链接中的文字（{bytes} 字节）', 'zh-Hant': '連結中的文字（{bytes} 位元組）' },
  show: { en: 'Show', 'zh-Hans': '显示', 'zh-Hant': '顯示' },
  showTitle: {
    en: 'Show this text on the wall (Ctrl+Enter)',
    'zh-Hans': '在字墙上显示这段文字（Ctrl+Enter）',
    'zh-Hant': '在字牆上顯示這段文字（Ctrl+Enter）',
  },
  copyLink: { en: 'Copy link', 'zh-Hans': '复制链接', 'zh-Hant': '複製連結' },
  copyLinkTitle: {
    en: 'Copy a link that shows this text',
    'zh-Hans': '复制能显示这段文字的链接',
    'zh-Hant': '複製能顯示這段文字的連結',
  },
  linkCopied: { en: 'Link copied', 'zh-Hans': '链接已复制', 'zh-Hant': '連結已複製' },
  linkUrlLabel: {
    en: 'Link to this text; copy it from here',
    'zh-Hans': '这段文字的链接，请从这里复制',
    'zh-Hant': '這段文字的連結，請從這裡複製',
  },
  fullscreen: { en: 'Full screen', 'zh-Hans': '全屏', 'zh-Hant': '全螢幕' },
  fullscreenTitle: {
    en: 'Full screen (F, or double-click the wall)',
    'zh-Hans': '全屏（按 F 键，或双击字墙）',
    'zh-Hant': '全螢幕（按 F 鍵，或按兩下字牆）',
  },
  leaveFullscreen: { en: 'Leave full screen', 'zh-Hans': '退出全屏', 'zh-Hant': '結束全螢幕' },

  // --- Messages of the page and the wall's thread ---
  noWebgl: {
    en: 'This page needs WebGL 2, which this browser has turned off or does not offer.',
    'zh-Hans': '本页需要 WebGL 2，但这个浏览器关闭了它或不支持它。',
    'zh-Hant': '本頁需要 WebGL 2，但這個瀏覽器關閉了它或不支援它。',
  },
  tooLarge: {
    en: 'The text is too large: {bytes} bytes; the wall takes at most 64 MiB.',
    'zh-Hans': '文字太大：{bytes} 字节；字墙最多只能接受 64 MiB。',
    'zh-Hant': '文字太大：{bytes} 位元組；字牆最多只能接受 64 MiB。',
  },
  linkTooLong: {
    en: 'This text is too long for a link: browsers open addresses of at most {chars} characters.',
    'zh-Hans': '这段文字太长，无法放进链接：浏览器最多只能打开 {chars} 个字符的网址。',
    'zh-Hant': '這段文字太長，無法放進連結：瀏覽器最多只能開啟 {chars} 個字元的網址。',
  },
  linkDamaged: {
    en: 'The link’s text is damaged: it is not well-formed percent-encoded UTF-8.',
    'zh-Hans': '链接里的文字已损坏：它不是格式正确的百分号编码 UTF-8。',
    'zh-Hant': '連結裡的文字已損壞：它不是格式正確的百分比編碼 UTF-8。',
  },
  onlyTxt: {
    en: 'Only a .txt file can be shown on the wall; {name} is not one.',
    'zh-Hans': '字墙只能显示 .txt 文件；{name} 不是 .txt 文件。',
    'zh-Hant': '字牆只能顯示 .txt 檔案；{name} 不是 .txt 檔案。',
  },
  couldNotRead: { en: 'The page could not read {name}.', 'zh-Hans': '本页无法读取 {name}。', 'zh-Hant': '本頁無法讀取 {name}。' },
  fetchUnreachable: {
    en: 'The page could not fetch {name}: the network or the server is unreachable.',
    'zh-Hans': '本页无法下载 {name}：网络或服务器无法连接。',
    'zh-Hant': '本頁無法下載 {name}：網路或伺服器無法連線。',
  },
  fetchRefused: {
    en: 'The page could not fetch {name}: the server answered {status}.',
    'zh-Hans': '本页无法下载 {name}：服务器的回应是 {status}。',
    'zh-Hant': '本頁無法下載 {name}：伺服器的回應是 {status}。',
  },
  scriptNotLoaded: { en: 'The page could not load {name}.', 'zh-Hans': '本页无法载入 {name}。', 'zh-Hant': '本頁無法載入 {name}。' },
  noMemory: { en: 'The wall has no memory left.', 'zh-Hans': '字墙的内存已经用完。', 'zh-Hant': '字牆的記憶體已經用完。' },
  noMemoryForText: {
    en: 'The wall has no memory left for a text of {bytes} bytes.',
    'zh-Hans': '字墙的内存不够放下 {bytes} 字节的文字。',
    'zh-Hant': '字牆的記憶體不夠放下 {bytes} 位元組的文字。',
  },
  // The detail of an internal error is the browser's or the program's own
  // words: shown in English, where it cannot clash; kept in the console
  // otherwise, so that a Chinese sentence never carries an English tail.
  internalError: {
    en: 'The wall stopped on an internal error: {what}',
    'zh-Hans': '字墙因内部错误而停止。详情见浏览器的控制台。',
    'zh-Hant': '字牆因內部錯誤而停止。詳情見瀏覽器的主控台。',
  },
  workerStopped: {
    en: 'The wall’s worker stopped: {what}.',
    'zh-Hans': '字墙的后台线程停止了。详情见浏览器的控制台。',
    'zh-Hant': '字牆的背景執行緒停止了。詳情見瀏覽器的主控台。',
  },
  workerNotLoaded: {
    en: 'The wall’s worker stopped: it could not load.',
    'zh-Hans': '字墙的后台线程停止了：它无法载入。',
    'zh-Hant': '字牆的背景執行緒停止了：它無法載入。',
  },
  wallStopped: {
    en: 'The wall stopped: {what}.',
    'zh-Hans': '字墙停止了。详情见浏览器的控制台。',
    'zh-Hant': '字牆停止了。詳情見瀏覽器的主控台。',
  },
  notStarted: {
    en: 'The wall could not start: {what}',
    'zh-Hans': '字墙无法启动：网站的字体或字码文件无法读取。详情见浏览器的控制台。',
    'zh-Hant': '字牆無法啟動：網站的字型或字碼檔案無法讀取。詳情見瀏覽器的主控台。',
  },

  // --- The program's verdicts on a text (vastreme_message) ---
  notUtf8: {
    en: 'Text is not UTF-8. The first bad byte sequence is on line {line}, column {column}.',
    'zh-Hans': '这段文字不是 UTF-8。第一个错误的字节序列在第 {line} 行第 {column} 列。',
    'zh-Hant': '這段文字不是 UTF-8。第一個錯誤的位元組序列在第 {line} 行第 {column} 欄。',
  },
  tooManyCharacters: {
    en: 'File too large. It holds more than {count} characters.',
    'zh-Hans': '文字太长：超过了 {count} 个字符。',
    'zh-Hant': '文字太長：超過了 {count} 個字元。',
  },
  noCharacters: {
    en: 'Text has no character to show. It holds only line breaks, or characters with no GBK code.',
    'zh-Hans': '这段文字没有可显示的字符：只有换行，或只有没有 GBK 编码的字符。',
    'zh-Hant': '這段文字沒有可顯示的字元：只有換行，或只有沒有 GBK 編碼的字元。',
  },
  textNoRoom: {
    en: 'File too large.',
    'zh-Hans': '文字太大，字墙的内存放不下。',
    'zh-Hant': '文字太大，字牆的記憶體放不下。',
  },

  // --- Notes on characters left out (vastreme_notes) ---
  leftOut: {
    en: 'text:{line}:{column}: {code} has no GBK code; left out',
    'zh-Hans': '第 {line} 行第 {column} 列：{code} 没有 GBK 编码，已略去',
    'zh-Hant': '第 {line} 行第 {column} 欄：{code} 沒有 GBK 編碼，已略去',
  },
  leftOutRunOne: {
    en: ', here and in the column after it',
    'zh-Hans': '（后面 1 列也是这个字符）',
    'zh-Hant': '（後面 1 欄也是這個字元）',
  },
  leftOutRun: {
    en: ', here and in the {count} columns after it',
    'zh-Hans': '（后面 {count} 列也是这个字符）',
    'zh-Hant': '（後面 {count} 欄也是這個字元）',
  },
  notInFace: {
    en: '{code} is not in the face {family}; its cell stays empty.',
    'zh-Hans': '字体 {family} 里没有 {code}，它的格子留空。',
    'zh-Hant': '字型 {family} 裡沒有 {code}，它的格子留空。',
  },
  moreNotInFace: {
    en: '{count} more characters are not in the face either.',
    'zh-Hans': '另有 {count} 个字符也不在字体里。',
    'zh-Hant': '另有 {count} 個字元也不在字型裡。',
  },
});

// The page's language for a list of language tags, best first: 'en',
// 'zh-Hans' or 'zh-Hant'. A script subtag decides; else the regions that
// write Traditional characters (Taiwan, Hong Kong, Macau); a plain zh is
// Simplified.
self.vastremeLanguage = function vastremeLanguage(tags) {
  for (const tag of tags || []) {
    const parts = String(tag).toLowerCase().split(';')[0].trim().split(/[-_]/);
    if (parts[0] === 'en') return 'en';
    if (parts[0] !== 'zh') continue;
    if (parts.includes('hant')) return 'zh-Hant';
    if (parts.includes('hans')) return 'zh-Hans';
    if (parts.some((p) => p === 'tw' || p === 'hk' || p === 'mo')) return 'zh-Hant';
    return 'zh-Hans';
  }
  return 'en';
};

// The lookup for one language: t(key, values) is that string with its
// {names} filled in. An unknown key is a fault of the page's own, said in
// the console; the key itself stands in.
self.vastremeWords = function vastremeWords(language) {
  const strings = self.VASTREME_STRINGS;
  return function t(key, values) {
    const entry = strings[key];
    if (!entry) {
      console.error(`strings.js has no string ${key}`);
      return key;
    }
    const text = entry[language] || entry.en;
    return text.replace(/\{(\w+)\}/g, (all, name) =>
      (values && values[name] !== undefined ? String(values[name]) : all));
  };
};
