<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AskCommand</name>
    <message>
        <source>the ask is longer than a line of the bus</source>
        <translation>問い合わせがバスの 1 行に収まりません</translation>
    </message>
    <message>
        <source>no answer from %1 within %2 s</source>
        <translation>%2 秒以内に %1 から応答がありません</translation>
    </message>
    <message>
        <source>%1 is not on the bus</source>
        <translation>%1 はバスにいません</translation>
    </message>
</context>
<context>
    <name>Body</name>
    <message>
        <source>Tesvar</source>
        <translation>Tesvar</translation>
    </message>
    <message>
        <source>Show VELM</source>
        <translation>VELMを表示</translation>
    </message>
    <message>
        <source>No channels: %1 has no CH entries.</source>
        <translation>チャンネルがありません: %1 に CH の行がありません。</translation>
    </message>
    <message>
        <source>No channels: no configuration file at %1.</source>
        <translation>チャンネルがありません: 設定ファイルが見つかりません (%1)。</translation>
    </message>
    <message>
        <source> or </source>
        <translation> または </translation>
    </message>
    <message>
        <source>No channels: the configuration has no CH entries.</source>
        <translation>チャンネルがありません: 設定に CH の行がありません。</translation>
    </message>
    <message>
        <source>Not connected: the selector&apos;s value is unknown, and a click is not sent.</source>
        <translation>未接続: セレクタの値は不明です。クリックしても送信されません。</translation>
    </message>
    <message numerus="yes">
        <source>%n more: run tesvar --check</source>
        <translation>
            <numerusform>ほか %n 件: tesvar --check で確認してください</numerusform>
        </translation>
    </message>
    <message>
        <source>History</source>
        <translation>履歴</translation>
    </message>
    <message>
        <source>What was switched, by whom and when (%1)</source>
        <translation>いつ、誰が、何を切り替えたか (%1)</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>The selector is not on the bus: the value shown is the last known, and a click cannot be confirmed.</source>
        <translation>セレクタがバス上にいません: 表示は最後に分かった値で、クリックは確認できません。</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <extracomment>The window&apos;s title and the node name, when it is not the default one.</extracomment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>No channels: cannot read %1: %2.</source>
        <translation>チャンネルがありません: %1 を読めません: %2。</translation>
    </message>
</context>
<context>
    <name>CfgWarning</name>
    <message>
        <source>%1 (%2): did you mean %3?</source>
        <translation>%1 (%2): %3 のことですか?</translation>
    </message>
    <message>
        <source>%1 (%2): &quot;%3&quot; is not a port (a number in 1–65535)</source>
        <translation>%1 (%2): &quot;%3&quot; はポート番号 (1–65535 の数) ではありません</translation>
    </message>
    <message>
        <source>%1 (%2): &quot;%3&quot; is not a number of seconds from 0 to 86400</source>
        <translation>%1 (%2): &quot;%3&quot; は 0 から 86400 までの秒数ではありません</translation>
    </message>
    <message>
        <source>%1 (%2): &quot;%3&quot; is not a whole number of seconds</source>
        <translation>%1 (%2): &quot;%3&quot; は秒数 (整数) ではありません</translation>
    </message>
    <message>
        <source>%1 (%2): &quot;%3&quot; is not an encoding tesvar knows (UTF-8 or Latin-1)</source>
        <translation>%1 (%2): &quot;%3&quot; は tesvar の知らないエンコーディングです (UTF-8 か Latin-1)</translation>
    </message>
    <message>
        <source>%1 (%2): unknown option</source>
        <translation>%1 (%2): 不明なオプション</translation>
    </message>
    <message>
        <source>argument %1</source>
        <translation>引数 %1</translation>
    </message>
    <message>
        <source>line %1</source>
        <translation>%1 行目</translation>
    </message>
    <message>
        <source>command line</source>
        <translation>コマンドライン</translation>
    </message>
    <message>
        <source>%1 (%2): &quot;%3&quot; is neither 0 (plain TCP) nor 1 (TLS)</source>
        <translation>%1 (%2): &quot;%3&quot; は 0 (平文の TCP) でも 1 (TLS) でもありません</translation>
    </message>
    <message>
        <source>%1 (%2): &quot;%3&quot; is neither 0 nor 1 (read-only): the station is read-only</source>
        <translation>%1 (%2): &quot;%3&quot; は 0 でも 1 (読み取り専用) でもありません: この端末は読み取り専用になります</translation>
    </message>
    <message>
        <source>%1 (%2): &quot;%3&quot; is not a list of SHA-256 fingerprints (64 hexadecimal digits each, colons optional)</source>
        <translation>%1 (%2): &quot;%3&quot; は SHA-256 フィンガープリントの並びではありません (それぞれ 16 進 64 桁、コロンは任意)</translation>
    </message>
</context>
<context>
    <name>ChannelPlan</name>
    <message>
        <source>%1 CH entries left out: at most %2 channels are shown</source>
        <translation>CH 項目 %1 件を省略: 表示できるチャンネルは %2 個まで</translation>
    </message>
    <message>
        <source>CH entries share a cell: %1</source>
        <translation>CH 項目が同じ位置にあります: %1</translation>
    </message>
</context>
<context>
    <name>ChannelState</name>
    <message>
        <source>%1, set here at %2</source>
        <translation>%1、%2 にここで設定</translation>
    </message>
    <message>
        <source>the selector is on &apos;%1&apos;, which has no button</source>
        <translation>セレクタは「%1」ですが、そのボタンはありません</translation>
    </message>
    <message>
        <source>%1, found by a check at %2</source>
        <translation>%1、%2 の確認で判明</translation>
    </message>
    <message>
        <source>unconfirmed: the selector has not answered since %1</source>
        <translation>未確認: セレクタは %1 から応答していません</translation>
    </message>
    <message>
        <source>%1, from the selector at %2</source>
        <translation>%1、%2 にセレクタから</translation>
    </message>
    <message>
        <source>%1, set by %2 at %3</source>
        <translation>%1、%3 に %2 が設定</translation>
    </message>
    <message>
        <source>%1, sent from here at %2</source>
        <translation>%1、%2 にここから送信</translation>
    </message>
    <message>
        <source>%1 pending: waiting for the selector</source>
        <translation>%1 確認待ち: セレクタの応答を待っています</translation>
    </message>
    <message>
        <source>the selector has not confirmed %1</source>
        <translation>セレクタが %1 を確認していません</translation>
    </message>
    <message>
        <source>the selector refused %1; the selector says: %2</source>
        <extracomment>The selector&apos;s own words follow &quot;says:&quot;, in its language.</extracomment>
        <translation>セレクタが %1 を拒否しました。セレクタの返答:「%2」</translation>
    </message>
    <message>
        <source>the selector is not on the bus since %1</source>
        <translation>セレクタは %1 からバス上にいません</translation>
    </message>
    <message>
        <source>%1 cannot be confirmed while the selector is away</source>
        <translation>セレクタがいないため %1 は確認できません</translation>
    </message>
    <message>
        <source>last known: %1</source>
        <translation>最後に分かった値: %1</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <extracomment>A channel: its button&apos;s label, then the name the selector knows it by.</extracomment>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>ConnectStat</name>
    <message>
        <source>Disconnected</source>
        <translation>未接続</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Connecting</source>
        <translation>接続中</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>接続済み</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>切断</translation>
    </message>
</context>
<context>
    <name>CtlCommand</name>
    <message>
        <source>the bus was not reached within %1 s</source>
        <translation>%1 秒以内にバスに接続できませんでした</translation>
    </message>
    <message>
        <source>the bus was not reached within %1 s: %2</source>
        <translation>%1 秒以内にバスに接続できませんでした: %2</translation>
    </message>
    <message>
        <source>the connection to the bus ended: %1</source>
        <translation>バスとの接続が切れました: %1</translation>
    </message>
    <message>
        <source>cannot reach the bus: %1</source>
        <translation>バスに接続できません: %1</translation>
    </message>
</context>
<context>
    <name>CtlConfig</name>
    <message>
        <source>no configuration file (%1): the defaults are used</source>
        <translation>設定ファイルがありません (%1): 既定値を使います</translation>
    </message>
    <message>
        <source>%1 more warnings; tesvar --check lists them</source>
        <translation>ほかに警告が %1 件あります (tesvar --check で一覧できます)</translation>
    </message>
    <message>
        <source>%1 is not a node name</source>
        <translation>%1 はノード名ではありません</translation>
    </message>
    <message>
        <source>Selector %1 is not a node name</source>
        <translation>Selector %1 はノード名ではありません</translation>
    </message>
    <message>
        <source>VELM_IP %1 is not a host</source>
        <translation>VELM_IP %1 はホストではありません</translation>
    </message>
    <message>
        <source>key file %1: %2</source>
        <translation>キーファイル %1: %2</translation>
    </message>
    <message>
        <source>key file %1 holds no key</source>
        <translation>キーファイル %1 にキーがありません</translation>
    </message>
    <message>
        <source>cannot read the configuration file %1: %2</source>
        <translation>設定ファイル %1 を読めません: %2</translation>
    </message>
</context>
<context>
    <name>CtlOptions</name>
    <message>
        <source>argument %1 is not valid UTF-8</source>
        <translation>引数 %1 は正しい UTF-8 ではありません</translation>
    </message>
    <message>
        <source>what to complete (set or ask)</source>
        <translation>補完するもの (set または ask)</translation>
    </message>
    <message>
        <source>%1 is not set or ask</source>
        <translation>%1 は set でも ask でもありません</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>不明なオプション %1</translation>
    </message>
    <message>
        <source>unknown option %1: did you mean %2?</source>
        <translation>不明なオプション %1: %2 のことですか?</translation>
    </message>
    <message>
        <source>option %1 needs a value</source>
        <translation>オプション %1 には値が必要です</translation>
    </message>
    <message>
        <source>option %1 takes no value</source>
        <translation>オプション %1 は値を取りません</translation>
    </message>
    <message>
        <source>the value of %1 holds a control character</source>
        <translation>%1 の値に制御文字が含まれています</translation>
    </message>
    <message>
        <source>--host needs a host name or address</source>
        <translation>--host にはホスト名かアドレスが必要です</translation>
    </message>
    <message>
        <source>%1 is not a port (a number in 1–65535)</source>
        <translation>%1 はポートではありません (1–65535 の数)</translation>
    </message>
    <message>
        <source>%1 is not a node name</source>
        <translation>%1 はノード名ではありません</translation>
    </message>
    <message>
        <source>--key-file needs a file name</source>
        <translation>--key-file にはファイル名が必要です</translation>
    </message>
    <message>
        <source>%1 is not a number of seconds (more than 0, up to %2)</source>
        <translation>%1 は秒数ではありません (0 より大きく %2 以下)</translation>
    </message>
    <message>
        <source>%1 is not a number of changes (1 or more)</source>
        <translation>%1 は変更の回数ではありません (1 以上)</translation>
    </message>
    <message>
        <source>no command given (get, set, watch, ask or list)</source>
        <translation>コマンドがありません (get、set、watch、ask、list)</translation>
    </message>
    <message>
        <source>unknown command %1</source>
        <translation>不明なコマンド %1</translation>
    </message>
    <message>
        <source>unknown command %1: did you mean %2?</source>
        <translation>不明なコマンド %1: %2 のことですか?</translation>
    </message>
    <message>
        <source>%1 holds a control character: it would put a second line on the bus</source>
        <translation>%1 に制御文字が含まれています: バスに 2 行目を送ってしまいます</translation>
    </message>
    <message>
        <source>missing %1</source>
        <translation>%1 がありません</translation>
    </message>
    <message>
        <source>too many arguments: %1</source>
        <translation>引数が多すぎます: %1</translation>
    </message>
    <message>
        <source>the value to set</source>
        <translation>設定する値</translation>
    </message>
    <message>
        <source>the value to set is empty</source>
        <translation>設定する値が空です</translation>
    </message>
    <message>
        <source>missing the node to ask</source>
        <translation>問い合わせるノードがありません</translation>
    </message>
    <message>
        <source>missing the command to send to %1</source>
        <translation>%1 に送るコマンドがありません</translation>
    </message>
    <message>
        <source>%1 is not a node name or command word</source>
        <translation>%1 はノード名でもコマンド語でもありません</translation>
    </message>
    <message>
        <source>Try &apos;tesvarctl --help&apos;.</source>
        <translation>&apos;tesvarctl --help&apos; を参照してください。</translation>
    </message>
</context>
<context>
    <name>FileReason</name>
    <message>
        <source>a symbolic link</source>
        <translation>シンボリックリンクです</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>readable by others (mode %1)</source>
        <translation>他のユーザーが読めます (モード %1)</translation>
    </message>
    <message>
        <source>writable by others (mode %1)</source>
        <translation>他のユーザーが書き込めます (モード %1)</translation>
    </message>
    <message>
        <source>owned by %1, writable by others (mode %2)</source>
        <translation>所有者 %1、他のユーザーが書き込めます (モード %2)</translation>
    </message>
    <message>
        <source>name the file itself in KEY_ON_VELM</source>
        <translation>KEY_ON_VELM にはファイルそのものを指定してください</translation>
    </message>
    <message>
        <source>name the file itself in KEY_ON_VELM: %1</source>
        <translation>KEY_ON_VELM にはファイルそのものを指定してください: %1</translation>
    </message>
    <message>
        <source>give the file itself with -c</source>
        <translation>-c でファイルそのものを指定してください</translation>
    </message>
    <message>
        <source>give the file itself with -c %1</source>
        <translation>ファイルそのものを指定してください: -c %1</translation>
    </message>
    <message>
        <source>chmod 600 %1</source>
        <translation>chmod 600 %1 を実行してください</translation>
    </message>
    <message>
        <source>chmod go-w %1</source>
        <translation>chmod go-w %1 を実行してください</translation>
    </message>
    <message>
        <source>use a copy of your own in a directory only you can write</source>
        <translation>自分だけが書き込めるディレクトリに自分のコピーを置いて使ってください</translation>
    </message>
    <message>
        <source>name a regular file in KEY_ON_VELM</source>
        <translation>KEY_ON_VELM には通常のファイルを指定してください</translation>
    </message>
    <message>
        <source>give a regular file with -c</source>
        <translation>-c で通常のファイルを指定してください</translation>
    </message>
    <message>
        <source>chmod u+r %1</source>
        <translation>chmod u+r %1 を実行してください</translation>
    </message>
    <message>
        <source>make it with umask 077 (see tesvar(1), FILES)</source>
        <translation>umask 077 で作成してください (tesvar(1) の FILES を参照)</translation>
    </message>
    <message>
        <source>check the name given with -c</source>
        <translation>-c で指定した名前を確かめてください</translation>
    </message>
    <message>
        <source>%1; %2</source>
        <extracomment>A file&apos;s reason, then what to do about it.</extracomment>
        <translation>%1。%2</translation>
    </message>
    <message>
        <source>key file %1: %2</source>
        <extracomment>A key file that others may read: the file, then why and the chmod to run.</extracomment>
        <translation>キーファイル %1: %2</translation>
    </message>
</context>
<context>
    <name>FirstSteps</name>
    <message>
        <source>Until then tesvar connects to %1:%2 with the defaults. To start, copy the example and make a key, then add CH lines and give the server the key:</source>
        <extracomment>First start: shell lines follow.</extracomment>
        <translation>それまで tesvar は既定値で %1:%2 に接続します。始めるには、例をコピーして鍵を作り、CH 行を加えて、サーバーに同じ鍵を渡してください:</translation>
    </message>
</context>
<context>
    <name>GetCommand</name>
    <message>
        <source>%1 is not on the bus</source>
        <translation>%1 はバスにいません</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>Tesvar history</source>
        <translation>Tesvar 履歴</translation>
    </message>
    <message>
        <source>&amp;Value:</source>
        <translation>値(&amp;V):</translation>
    </message>
    <message>
        <source>&amp;Origin:</source>
        <translation>発信元(&amp;O):</translation>
    </message>
    <message>
        <source>&amp;Text:</source>
        <translation>テキスト(&amp;T):</translation>
    </message>
    <message>
        <source>&amp;Save as CSV…</source>
        <translation>CSV で保存(&amp;S)…</translation>
    </message>
    <message>
        <source>%1 is not written: %2</source>
        <translation>%1 は書き込まれません: %2</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n entries shown</source>
        <translation>
            <numerusform>%n 件中 %1 件を表示</numerusform>
        </translation>
    </message>
    <message>
        <source>Save as CSV</source>
        <translation>CSV で保存</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV ファイル (*.csv)</translation>
    </message>
    <message>
        <source>%1 was not saved: %2</source>
        <translation>%1 は保存されませんでした: %2</translation>
    </message>
</context>
<context>
    <name>JournalModel</name>
    <message>
        <source>confirmed</source>
        <translation>確認済み</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>拒否</translation>
    </message>
    <message>
        <source>not confirmed</source>
        <translation>未確認</translation>
    </message>
    <message>
        <source>not sent: not connected</source>
        <translation>未送信: 接続していません</translation>
    </message>
    <message>
        <source>not sent: locked</source>
        <translation>未送信: ロック中</translation>
    </message>
    <message>
        <source>not sent: cancelled</source>
        <translation>未送信: 取り消し</translation>
    </message>
    <message>
        <source>told by the selector</source>
        <translation>セレクタからの通知</translation>
    </message>
    <message>
        <source>found by a check</source>
        <translation>確認で判明</translation>
    </message>
    <message>
        <source>asked of the selector</source>
        <translation>セレクタへの問い合わせ</translation>
    </message>
    <message>
        <source>selector&apos;s value</source>
        <translation>セレクタの値</translation>
    </message>
    <message>
        <source>click here</source>
        <translation>このウィンドウでのクリック</translation>
    </message>
    <message>
        <source>unreadable line</source>
        <translation>読めない行</translation>
    </message>
    <message>
        <source>this window</source>
        <translation>このウィンドウ</translation>
    </message>
    <message>
        <source>%1 (this window)</source>
        <translation>%1 (このウィンドウ)</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>What</source>
        <translation>内容</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>値</translation>
    </message>
    <message>
        <source>Origin</source>
        <translation>発信元</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>結果</translation>
    </message>
</context>
<context>
    <name>LanguageFonts</name>
    <message>
        <source>no installed font covers Japanese: shown in English (-j for Japanese)</source>
        <translation>日本語を表示できるフォントがありません: 英語で表示します (-j で日本語)</translation>
    </message>
</context>
<context>
    <name>LinkIndicator</name>
    <message>
        <source>reconnecting in %1 s</source>
        <translation>%1 秒後に再接続</translation>
    </message>
    <message>
        <source>%1@%2:%3  selector %4</source>
        <translation>%1@%2:%3  セレクタ %4</translation>
    </message>
    <message>
        <source>the server will refuse this node</source>
        <translation>サーバはこのノードを拒否します</translation>
    </message>
    <message>
        <source>waiting for the server&apos;s first line (%1 s)</source>
        <translation>サーバの最初の行を待っています (%1 秒)</translation>
    </message>
    <message>
        <source>locked</source>
        <translation>ロック中</translation>
    </message>
</context>
<context>
    <name>LogView</name>
    <message>
        <source>Filter</source>
        <translation>絞り込み</translation>
    </message>
    <message>
        <source>Filter the log</source>
        <translation>ログを絞り込む</translation>
    </message>
    <message>
        <source>Cop&amp;y</source>
        <translation>コピー(&amp;Y)</translation>
    </message>
    <message>
        <source>Sa&amp;ve…</source>
        <translation>保存(&amp;V)…</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>ログ</translation>
    </message>
    <message numerus="yes">
        <source>%n lines not shown: they came faster than they can be drawn</source>
        <translation>
            <numerusform>%n 行を表示できませんでした: 描画より速く届いています</numerusform>
        </translation>
    </message>
    <message>
        <source>Save the log</source>
        <translation>ログを保存</translation>
    </message>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>テキストファイル (*.txt);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>log not saved to %1: %2</source>
        <translation>ログを %1 に保存できません: %2</translation>
    </message>
    <message>
        <source>msg from velm[%1]</source>
        <translation>Velm からの行 [%1]</translation>
    </message>
    <message>
        <source>Connected To Velm</source>
        <translation>Velm に接続しました</translation>
    </message>
    <message>
        <source>I have no key to exchange with Velm.</source>
        <translation>Velm と交換するキーがありません。</translation>
    </message>
    <message>
        <source>opening key file [%1]</source>
        <translation>キーファイルを開いています [%1]</translation>
    </message>
    <message>
        <source>Can&apos;t open key file [%1]</source>
        <translation>キーファイルを開けません [%1]</translation>
    </message>
    <message>
        <source>key file skipped [%1]: %2</source>
        <translation>キーファイルを使いません [%1]: %2</translation>
    </message>
    <message>
        <source>sending key [%1][*****]</source>
        <translation>キーを送信しています [%1][*****]</translation>
    </message>
    <message>
        <source>Invalid port [%1]</source>
        <translation>無効なポート [%1]</translation>
    </message>
</context>
<context>
    <name>Notifier</name>
    <message>
        <source>Tesvar: link back</source>
        <translation>Tesvar: 接続が戻りました</translation>
    </message>
    <message>
        <source>%1 is connected to %2 again</source>
        <translation>%1 は %2 に再び接続しました</translation>
    </message>
    <message>
        <source>Tesvar: link lost</source>
        <translation>Tesvar: 接続が切れました</translation>
    </message>
    <message>
        <source>%1 is no longer connected to %2</source>
        <translation>%1 は %2 との接続が切れました</translation>
    </message>
    <message>
        <source>%1 is no longer connected to %2: %3</source>
        <translation>%1 は %2 との接続が切れました: %3</translation>
    </message>
    <message>
        <source>Tesvar: channel switched</source>
        <translation>Tesvar: チャンネルが切り替わりました</translation>
    </message>
    <message>
        <source>%1 switched the selector to %2</source>
        <translation>%1 がセレクタを %2 に切り替えました</translation>
    </message>
</context>
<context>
    <name>SetCommand</name>
    <message>
        <source>%1 is the label of several channels (%2): give the value</source>
        <translation>%1 は複数のチャンネル (%2) のラベルです: 値を指定してください</translation>
    </message>
    <message>
        <source>no channel has %1 (--any sends it anyway)</source>
        <translation>%1 のチャンネルはありません (--any を付けるとそのまま送ります)</translation>
    </message>
    <message>
        <source>no channel has %1: did you mean %2? (--any sends it anyway)</source>
        <translation>%1 のチャンネルはありません: %2 のことですか? (--any を付けるとそのまま送ります)</translation>
    </message>
    <message>
        <source>the value is longer than a line of the bus</source>
        <translation>値がバスの 1 行に収まりません</translation>
    </message>
    <message>
        <source>%1 refused %2: %3</source>
        <translation>%1 が %2 を拒否しました: %3</translation>
    </message>
    <message>
        <source>%1 confirmed by %2</source>
        <translation>%1 を %2 が確認しました</translation>
    </message>
    <message>
        <source>%1 not confirmed by %2 within %3 s</source>
        <translation>%3 秒以内に %2 が %1 を確認しませんでした</translation>
    </message>
    <message>
        <source>%1 is not on the bus</source>
        <translation>%1 はバスにいません</translation>
    </message>
</context>
<context>
    <name>StationLock</name>
    <message>
        <source>Lock</source>
        <translation>ロック</translation>
    </message>
    <message>
        <source>Read-only station: this window cannot switch the channel</source>
        <translation>読み取り専用ステーション: このウィンドウではチャンネルを切り替えられません</translation>
    </message>
    <message>
        <source>Lock the channels against switching (%1)</source>
        <translation>チャンネルの切り替えをロック (%1)</translation>
    </message>
    <message>
        <source>Lock the channels</source>
        <translation>チャンネルをロック</translation>
    </message>
    <message>
        <source>Read-only station: %1 was not switched to</source>
        <translation>読み取り専用ステーション: %1 には切り替えませんでした</translation>
    </message>
    <message>
        <source>Locked: %1 was not switched to</source>
        <translation>ロック中: %1 には切り替えませんでした</translation>
    </message>
    <message>
        <source>Read-only station: the channels show the selector and cannot be switched</source>
        <translation>読み取り専用ステーション: チャンネルはセレクタを表示し、切り替えられません</translation>
    </message>
    <message>
        <source>Locked: the channels show the selector and cannot be switched</source>
        <translation>ロック中: チャンネルはセレクタを表示し、切り替えられません</translation>
    </message>
    <message>
        <source>Read-only station: the channels cannot be switched here</source>
        <translation>読み取り専用ステーション: ここではチャンネルを切り替えられません</translation>
    </message>
    <message>
        <source>Locked: the channels cannot be switched here</source>
        <translation>ロック中: ここではチャンネルを切り替えられません</translation>
    </message>
</context>
<context>
    <name>SwitchConfirm</name>
    <message>
        <source>%1 (%2)</source>
        <extracomment>A channel: its label, then its value.</extracomment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Switch to %1?</source>
        <translation>%1 に切り替えますか?</translation>
    </message>
    <message>
        <source>Switch from %1 to %2?</source>
        <translation>%1 から %2 に切り替えますか?</translation>
    </message>
    <message>
        <source>Switch channel</source>
        <translation>チャンネルの切り替え</translation>
    </message>
</context>
<context>
    <name>SwitchGate</name>
    <message>
        <source>SetValue %1 not sent: not connected</source>
        <translation>SetValue %1 は未送信: 接続していません</translation>
    </message>
</context>
<context>
    <name>TlsReason</name>
    <message>
        <source>; its CN does not count, as it names hosts in subjectAltName</source>
        <translation>。subjectAltName にホスト名があるため、CN は使われません</translation>
    </message>
    <message>
        <source>; a wildcard counts only as the whole left-most label</source>
        <translation>。ワイルドカードは左端のラベル全体としてだけ有効です</translation>
    </message>
    <message>
        <source>; an address is matched only by an IP entry of subjectAltName</source>
        <translation>。アドレスに合うのは subjectAltName の IP 項目だけです</translation>
    </message>
    <message>
        <source>; the certificate names its host only in its CN (%1), without subjectAltName</source>
        <translation>。証明書はホスト名を CN (%1) にだけ持ち、subjectAltName がありません</translation>
    </message>
    <message>
        <source>the server&apos;s certificate is for %1, not for %2 (set VELM_TLS_NAME to the name it carries, or use a certificate for %2)</source>
        <translation>サーバーの証明書は %1 用で、%2 用ではありません (VELM_TLS_NAME に証明書の名前を設定するか、%2 用の証明書を使ってください)</translation>
    </message>
    <message>
        <source>no name</source>
        <translation>名前なし</translation>
    </message>
    <message>
        <source>the server&apos;s certificate expired on %1</source>
        <translation>サーバーの証明書は %1 に期限が切れています</translation>
    </message>
    <message>
        <source>the server&apos;s certificate is not valid before %1</source>
        <translation>サーバーの証明書は %1 まで有効になりません</translation>
    </message>
    <message>
        <source>the server&apos;s certificate is self-signed (%1) and not trusted: name its CA in VELM_TLS_CA, or pin it with VELM_TLS_PIN %2</source>
        <translation>サーバーの証明書は自己署名 (%1) で、信頼されていません: VELM_TLS_CA にその CA を指定するか、VELM_TLS_PIN %2 で固定してください</translation>
    </message>
    <message>
        <source>the server&apos;s certificate is issued by %1, an authority not trusted here: name its CA file in VELM_TLS_CA</source>
        <translation>サーバーの証明書の発行者 %1 は信頼されていない認証局です: VELM_TLS_CA にその CA ファイルを指定してください</translation>
    </message>
    <message>
        <source>the server&apos;s certificate: %1</source>
        <translation>サーバーの証明書: %1</translation>
    </message>
    <message>
        <source>the server&apos;s certificate is not accepted</source>
        <translation>サーバーの証明書は受け入れられません</translation>
    </message>
    <message>
        <source>the server&apos;s certificate SHA-256 %1 (%2) matches no VELM_TLS_PIN; compare it with the server&apos;s own, and pin it if it is the one</source>
        <translation>サーバーの証明書 SHA-256 %1 (%2) はどの VELM_TLS_PIN とも一致しません。サーバー側の値と比べ、正しければ固定してください</translation>
    </message>
    <message>
        <source>the server refused the client certificate (%1)</source>
        <translation>サーバーがクライアント証明書を拒否しました (%1)</translation>
    </message>
    <message>
        <source>the server demands a client certificate: set VELM_TLS_CERT and VELM_TLS_KEY (%1)</source>
        <translation>サーバーはクライアント証明書を要求しています: VELM_TLS_CERT と VELM_TLS_KEY を設定してください (%1)</translation>
    </message>
    <message>
        <source>the server does not speak TLS (%1): is this a plain port? (VELM_TLS 0)</source>
        <translation>サーバーは TLS を話しません (%1): 平文のポートではありませんか? (VELM_TLS 0)</translation>
    </message>
    <message>
        <source>the server refused the TLS handshake (%1); does it demand a client certificate (VELM_TLS_CERT, VELM_TLS_KEY)?</source>
        <translation>サーバーが TLS ハンドシェイクを拒否しました (%1)。クライアント証明書 (VELM_TLS_CERT, VELM_TLS_KEY) が必要ではありませんか?</translation>
    </message>
    <message>
        <source>the client certificate and its key do not match (VELM_TLS_CERT, VELM_TLS_KEY): %1</source>
        <translation>クライアント証明書と鍵が一致しません (VELM_TLS_CERT, VELM_TLS_KEY): %1</translation>
    </message>
    <message>
        <source>the TLS handshake failed: %1</source>
        <translation>TLS ハンドシェイクに失敗しました: %1</translation>
    </message>
    <message>
        <source>the server closed the connection during the TLS handshake</source>
        <translation>TLS ハンドシェイク中にサーバーが接続を閉じました</translation>
    </message>
    <message>
        <source>the server closed the connection during the TLS handshake; does it demand a client certificate (VELM_TLS_CERT, VELM_TLS_KEY)?</source>
        <translation>TLS ハンドシェイク中にサーバーが接続を閉じました。クライアント証明書 (VELM_TLS_CERT, VELM_TLS_KEY) が必要ではありませんか?</translation>
    </message>
    <message>
        <source>the server closed the connection right after the TLS handshake: has it refused the client certificate (VELM_TLS_CERT)?</source>
        <translation>TLS ハンドシェイクの直後にサーバーが接続を閉じました: クライアント証明書 (VELM_TLS_CERT) が拒否されたのではありませんか?</translation>
    </message>
    <message>
        <source>the server closed the connection right after the TLS handshake: it demands a client certificate? (set VELM_TLS_CERT and VELM_TLS_KEY)</source>
        <translation>TLS ハンドシェイクの直後にサーバーが接続を閉じました: クライアント証明書が必要なのではありませんか? (VELM_TLS_CERT と VELM_TLS_KEY を設定してください)</translation>
    </message>
    <message>
        <source>the TLS handshake did not finish within %1 s; is this a TLS port?</source>
        <translation>TLS ハンドシェイクが %1 秒以内に終わりませんでした。TLS のポートですか?</translation>
    </message>
    <message>
        <source>; the port may expect TLS (VELM_TLS 1)</source>
        <translation>。このポートは TLS を待っているのかもしれません (VELM_TLS 1)</translation>
    </message>
    <message>
        <source>TLS settings: %1; not connecting</source>
        <translation>TLS の設定: %1。接続しません</translation>
    </message>
    <message>
        <source>; encrypted (%1)</source>
        <translation>、暗号化 (%1)</translation>
    </message>
    <message>
        <source>; not encrypted</source>
        <translation>、暗号化なし</translation>
    </message>
    <message>
        <source>not encrypted: the link to %1 is plain TCP, and the key can be read on the network (VELM_TLS 1 turns TLS on)</source>
        <translation>暗号化なし: %1 への接続は平文の TCP で、鍵はネットワーク上で読めます (VELM_TLS 1 で TLS になります)</translation>
    </message>
    <message>
        <source>encrypted (%1); certificate %2, issued by %3, valid until %4, SHA-256 %5</source>
        <translation>暗号化 (%1)。証明書 %2、発行者 %3、有効期限 %4、SHA-256 %5</translation>
    </message>
    <message>
        <source>the port may expect TLS (VELM_TLS 1)</source>
        <translation>このポートは TLS を待っているのかもしれません (VELM_TLS 1)</translation>
    </message>
</context>
<context>
    <name>TlsSettings</name>
    <message>
        <source>key file %1 does not belong to the certificate in %2</source>
        <translation>鍵ファイル %1 は %2 の証明書の鍵ではありません</translation>
    </message>
    <message>
        <source>pin %1</source>
        <translation>ピン %1</translation>
    </message>
    <message>
        <source>CA file %1 cannot be read: %2</source>
        <translation>CA ファイル %1 を読めません: %2</translation>
    </message>
    <message>
        <source>CA file %1 holds no certificate (PEM or DER expected)</source>
        <translation>CA ファイル %1 に証明書がありません (PEM か DER が必要です)</translation>
    </message>
    <message>
        <source>VELM_TLS_KEY is set without VELM_TLS_CERT</source>
        <translation>VELM_TLS_KEY があるのに VELM_TLS_CERT がありません</translation>
    </message>
    <message>
        <source>VELM_TLS_CERT is set without VELM_TLS_KEY</source>
        <translation>VELM_TLS_CERT があるのに VELM_TLS_KEY がありません</translation>
    </message>
    <message>
        <source>certificate file %1 cannot be read: %2</source>
        <translation>証明書ファイル %1 を読めません: %2</translation>
    </message>
    <message>
        <source>certificate file %1 holds a key but no certificate</source>
        <translation>証明書ファイル %1 には鍵だけで証明書がありません</translation>
    </message>
    <message>
        <source>certificate file %1 holds no certificate</source>
        <translation>証明書ファイル %1 に証明書がありません</translation>
    </message>
    <message>
        <source>key file %1 not used: %2</source>
        <translation>鍵ファイル %1 は使いません: %2</translation>
    </message>
    <message>
        <source>key file %1 not used: others may read it (chmod 600 %1)</source>
        <translation>鍵ファイル %1 は使いません: 他のユーザーが読めます (chmod 600 %1)</translation>
    </message>
    <message>
        <source>key file %1 is encrypted; tesvar needs it unencrypted: openssl pkey -in %1 -out %1.plain &amp;&amp; chmod 600 %1.plain, then name %1.plain in VELM_TLS_KEY</source>
        <translation>鍵ファイル %1 は暗号化されています。tesvar には暗号化されていない鍵が必要です: openssl pkey -in %1 -out %1.plain &amp;&amp; chmod 600 %1.plain を実行し、VELM_TLS_KEY に %1.plain を指定してください</translation>
    </message>
    <message>
        <source>key file %1 holds no private key tesvar can read</source>
        <translation>鍵ファイル %1 に tesvar が読める秘密鍵がありません</translation>
    </message>
</context>
<context>
    <name>Velm</name>
    <message>
        <source>Velm Settings</source>
        <translation>Velm 設定</translation>
    </message>
    <message>
        <source>Name on Velm</source>
        <translation>Velm での名前</translation>
    </message>
    <message>
        <source>Key File Name</source>
        <translation>キーファイル名</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>ホスト</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Velm:</source>
        <translation>Velm:</translation>
    </message>
    <message>
        <source>Halbex</source>
        <translation>Halbex</translation>
    </message>
    <message>
        <source>Halbex.key</source>
        <translation>Halbex.key</translation>
    </message>
    <message>
        <source>localhost</source>
        <translation>localhost</translation>
    </message>
    <message>
        <source>6057</source>
        <translation>6057</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>未接続</translation>
    </message>
    <message>
        <source>Show log</source>
        <translation>ログを表示</translation>
    </message>
</context>
<context>
    <name>VelmLink</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>no confirmation from the server within %1 s</source>
        <translation>%1 秒以内にサーバーの確認がありません</translation>
    </message>
    <message>
        <source>port &apos;%1&apos; is out of range</source>
        <translation>ポート「%1」は範囲外です</translation>
    </message>
    <message>
        <source>disconnected by the user</source>
        <translation>ユーザーが切断しました</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>サーバーが接続を閉じました</translation>
    </message>
    <message>
        <source>the server closed the connection before confirming: wrong name or key?</source>
        <translation>確認の前にサーバーが接続を閉じました: 名前かキーが違いませんか?</translation>
    </message>
    <message>
        <source>the line from the server is longer than the bus allows (%1 bytes); closed here</source>
        <translation>サーバーからの行がバスの上限 (%1 バイト) より長いため、こちらで接続を閉じました</translation>
    </message>
    <message>
        <source>the server closed the connection before its first line</source>
        <translation>サーバーが最初の行を送る前に接続を閉じました</translation>
    </message>
    <message>
        <source>connected to %1 as %2</source>
        <translation>%1 に %2 として接続しました</translation>
    </message>
    <message>
        <source>the server refused the key: %1</source>
        <translation>サーバーがキーを拒否しました: %1</translation>
    </message>
    <message>
        <source>key file %1 skipped (%2): the server will refuse this node</source>
        <translation>キーファイル %1 を読みませんでした (%2): サーバはこのノードを拒否します</translation>
    </message>
    <message>
        <source>no key file %1 (%2): the server will refuse this node</source>
        <translation>キーファイル %1 がありません (%2): サーバはこのノードを拒否します</translation>
    </message>
    <message>
        <source>key file %1 is empty: the server will refuse this node</source>
        <translation>キーファイル %1 が空です: サーバはこのノードを拒否します</translation>
    </message>
    <message>
        <source>key sent; waiting for the server&apos;s confirmation</source>
        <translation>キーを送信しました。サーバーの確認を待っています</translation>
    </message>
    <message>
        <source>port &apos;%1&apos; is not a port number</source>
        <translation>ポート「%1」はポート番号ではありません</translation>
    </message>
</context>
<context>
    <name>WatchCommand</name>
    <message>
        <source>no change within %1 s</source>
        <translation>%1 秒以内に変更がありません</translation>
    </message>
    <message>
        <source>%1 is not on the bus</source>
        <translation>%1 はバスにいません</translation>
    </message>
</context>
<context>
    <name>WindowActions</name>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>%1, channel %2</source>
        <translation>%1、チャンネル %2</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>接続(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Reconnect</source>
        <extracomment>Restarts an attempt that is under way.</extracomment>
        <translation>再接続(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>切断(&amp;D)</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 — locked</source>
        <extracomment>The title of a window locked against switching.</extracomment>
        <translation>%1 — ロック中</translation>
    </message>
</context>
</TS>
