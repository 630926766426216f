// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/PasswordWords.h"

// The word lists of the password check, typed for this program, most guessed first (a word's place is its rank:
// the guesses an attacker who tries the list in order needs). Words are lowercase ASCII, separated by blanks.
// Sources: the top passwords that published studies of leaked Chinese and English password sets report (Li, Han
// and Xu, USENIX Security 2014; Wang et al., CCS 2016; the widely reported top lists of large leaks), the number
// words and pinyin words those studies name, every syllable of Hanyu Pinyin, China's most common surnames, given
// names and full names as its household registration figures report them, and common English words.

std::string_view PasswordWords::listText(List list)
{
    // Each enumerator has a case and there is no default, so a compiler that warns on unhandled
    // enumerators flags a new List value. Each case returns a view of a string literal, which
    // lives in static storage and stays valid after the call.
    switch (list) {
    // The text starts right after the opening delimiter with a line break and ends with one. Line
    // breaks therefore separate words just as spaces do, including before the first word and after
    // the last.
    case List::CommonPassword:
        // A word's place sets its cost. 123456 stands first, so an attacker trying this list in
        // order reaches it on the first guess, while words on the last line need hundreds. Entries
        // come in many shapes: digit runs, keyboard rows like 1qaz2wsx, pinyin phrases, number
        // words and English. addReasons covers each common password again with the other patterns
        // to say what made it common. A password equal to one whole entry is told as one of the
        // most common passwords.
        return R"(
123456 123456789 111111 12345678 000000 123123 5201314 a123456 12345 1234567 666666 888888 123321 654321
woaini 1234567890 123456a 11111111 112233 qq123456 abc123 password 121212 7758521 iloveyou 00000000 123654
147258369 1qaz2wsx 987654321 88888888 aaaaaa 111222 qwerty 159357 520520 a123456789 123456aa 1314520 asdfgh
qwertyuiop 11223344 qazwsx 5211314 123qwe woaini1314 a12345678 123123123 dearbook xiazhili 111111111 66666666
789456123 87654321 qqqqqqqq 31415926 12344321 asdfghjkl 1q2w3e4r 123456abc 0123456789 123654789 12121212
qazwsxedc abcd1234 12341234 110110110 asdasdasd 22222222 123321123 abc123456 a1234567 1234qwer qwertyui
123456789a aa123456 woaini520 5201314520 584520 7758258 zxcvbnm 147258 258369 456789 789456 963852741
741852963 1qazxsw2 qweasd qweasdzxc 1q2w3e 1q2w3e4r5t zaq12wsx passw0rd password1 iloveyou1 admin admin123
root test test123 guest welcome letmein monkey dragon football baseball master shadow sunshine princess
superman batman trustno1 michael jennifer jordan hunter ranger buster soccer hockey killer charlie
whatever freedom starwars computer internet 987654 112233445566 520131400 1314521 521521 5201314a
woaini123 wo123456 qq5201314 abcdef abcdefg abc12345 asd123 asd123456 zxc123 zxc123456 qwe123 qwe123456
aaa111 a111111 aaaaaaaa 1111111111 999999 777777 555555 222222 333333 444444 0000000000 100200 10203
12qwaszx 7894561230 123456qq woaiwojia wangyi163 iloveu nicole daniel babygirl lovely jessica ashley
michelle tigger chocolate anthony friends butterfly purple angel liverpool justin loveme fuckyou secret
andrea joshua bubbles hannah amanda loveyou pretty basketball andrew angels tweety flower playboy hello
elizabeth hottie tinkerbell samantha barbie chelsea lovers jasmine brandon melissa matthew robert danielle
forever family jonathan cookie naruto summer sweety spongebob joseph junior taylor yellow lauren mickey
alexandra alexis jesus william thomas beautiful mylove angela poohbear patrick sakura adrian alexander
destiny christian america dancer monica richard diamond steven orange snoopy gabriel cherry george
rachel cheese arsenal dolphin heather david ginger stephanie peanut sweetie beauty victoria honey pokemon
maggie chicken pepper rainbow kisses heaven martin madison mother batman1 december september november
october january february bailey jeremy pamela kimberly gemini shannon qwerty123 1qaz2wsx3edc zxcvbnm123
)";
    // A word may stand in several lists, with its own place in each. 5201314 is third here but
    // seventh among the common passwords. Matches from this list are told as common number
    // homophones. Where another pattern also fits the same digits, the cover keeps the cheaper
    // part.
    case List::NumberWord:
        // Numbers read aloud as words: 520 "wo ai ni", 1314 "yi sheng yi shi", 7758 "qin qin wo ba", 9420
        // "jiu shi ai ni", 168 "yi lu fa"; and the digit runs people pick for luck.
        return R"(
520 1314 5201314 521 1314520 5211314 7758521 520520 584520 9420 530 3344520 1314521 521314 5203344 1392010
2010000 7758258 168 1688 518 5188 6868 888 8888 666 6666 999 9999 1314920 920 2013 201314 748 886 88 250 38
)";
    // Words are toneless pinyin written with no break between syllables, as they would be typed in
    // a password. woaini is first here but fifteenth among the common passwords, so the same
    // letters get a different rank depending on the list they are matched in. Matches are told as
    // common pinyin words.
    case List::PinyinWord:
        return R"(
woaini aini woaiwojia nihao zhongguo baobei baobao laopo laogong mima wodemima beijing shanghai
qinaide qinai xiaobao xiaobai xiaoxiao tiantian kuaile xingfu aiqing yongyuan yisheng yishengyishi xihuan
shengri kaixin pingan jiankang pengyou mama baba gege jiejie meimei didi wangwang huahua maomao xiaomao
xiaogou gougou xiaozhu zhuzhu zhutou bendan shagua dabendan xiaoyu xiaoming xiaohong xiaoqiang xiaoli
tianshi xiaotianshi mogui taiyang yueliang xingxing tiankong dahai shijie tianxia tiantang fenghuang longteng
feilong long hu feng yun meinv shuaige dashuaige haoren huairen woshishui woshini nishiwo ainiyiwannian
aiwo woaiwo ainiwo wolaile huanying xiexie zaijian jiayou fendou nuli chenggong mengxiang qingchun huiyi
wenrou wuliao jimo xinqing yiqie suibian mimi mimima zhongguoren zhonghua aiguo guangzhou shenzhen tianjin
chongqing chengdu wuhan hangzhou nanjing xian suzhou shenyang haerbin changsha zhengzhou jinan qingdao dalian
xiamen kunming fuzhou hefei nanchang taobao zhifubao weixin baidu tengxun huawei xiaomi lianxiang wangyi
diannao shouji youxiang yinhang jinbi caifu facai dafa fa haoyun xingyun yiqi yiqilai xiaomeinv xiaoshuai
xiaopang pangpang xiaohei heihei hehe haha hahaha lala lalala dudu doudou guoguo lele yuanyuan mingming
chunchun feifei jingjing tingting lili nana yaoyao qianqian wenwen xinxin yanyan dandan huanhuan beibei
pingguo xiangjiao caomei xigua putao juzi boluo mangguo xiaoqi qiqi sisi shanshan lanlan hongqi wuxing
shandong henan hebei hubei hunan guangdong guangxi sichuan yunnan guizhou shanxi gansu jiangsu zhejiang
anhui fujian jiangxi hainan xizang xinjiang neimenggu ningxia qinghai liaoning jilin heilongjiang taiwan
xianggang aomen
)";
    // Each entry is a surname followed by a given name, written together. As one part, a full name
    // avoids the kGrowthPerPart term that a surname and a given name matched as two parts would
    // add. Its reason is the one shared with Surname and GivenName, so the user sees a single line
    // for any of them.
    case List::FullName:
        // The full names most often shared in China, as its household registration figures report them.
        return R"(
zhangwei wangwei wangfang liwei wangxiuying lixiuying lina zhangxiuying liuwei zhangmin lijing zhangli
wangjing wangli liqiang zhangjing limin wangmin wanglei lijun liuyang wangyong zhangyong wangyan lijie
zhanglei wangqiang wangjun zhangjie liyong zhangyan zhangtao wangtao liyan wangchao liming lixia chenjing
wangxiulan zhangxiulan liujing zhangchao wangping wanggang wangjie zhangping zhanghua wanghua
liqing liping liuxiuying chenwei lihua wanghui lixiulan zhangpeng wanglin liufang liuyan zhangyu
)";
    // Single-character surnames come first, then the compound surnames on the last line. ü is
    // written lv, as in the syllable list. Many surnames are also pinyin syllables, so the same
    // letters can match both lists, each with its own place.
    case List::Surname:
        return R"(
wang li zhang liu chen yang huang zhao wu zhou xu sun ma hu zhu guo he luo gao lin zheng liang xie tang song
han deng feng cao peng zeng xiao tian dong pan yuan cai jiang yu du ye cheng wei su lv lu ding ren yao shen
zhong cui tan fan liao shi jin jia xia fu fang zou xiong bai meng qin qiu hou yin xue yan duan lei long
tao mao hao gu gong shao wan qian dai ou mo kong xiang chang kang yi niu hong zhan wen qi lai shan zhuang
ouyang sima zhuge shangguan
)";
    // Readings of single characters common in given names. Some, like li and yang, also stand in
    // the surname list, where they have other places.
    case List::GivenName:
        return R"(
wei fang na min jing li qiang lei jun yang yong yan jie juan tao ming chao xiu xia ping gang gui ying hua
yu lan hong jian guo wen hui peng fei bin hao kai ting xue mei lin xin bo ning jia yi zi han xuan rui chen
hai feng shuai dan liang cheng dong zhi chun long yun qin qian xiao tian si huan shu zhen ling qi yao qing
yue shi ran ze hang ke tong le an yong de rong sheng fu kang lun kun wan lu xiang zhong min bing yuan jiao
meng ya mo nan xi ruo shan chang song wu
)";
    // Words are lowercase and written together, newyork as one word. The list also holds month
    // names, numbers spelt out and first names. Inside a common password, matches from this list
    // are skipped when telling why the password is common, because an English word there adds
    // nothing the user can act on.
    case List::English:
        return R"(
love the you and that have for not with this but his from they say her she will one all would there their
what out about who get which when make can like time just him know take people into year your good some
could them see other than then now look only come its over think also back after use two how our work
first well way even new want because any these give day most man woman child world life hand part place
case week company system program question number night point home water room mother father area money
story fact month lot right study book eye job word business issue side kind head house service friend
power hour game line end member law car city community name president team minute idea kid body
information school face others level office door health person art war history party result change morning
reason research girl guy moment air teacher force education boy king queen prince princess angel devil god
heaven hell star sun moon sky rain snow fire ice wind storm thunder light dark shadow black white red blue
green yellow orange purple pink gold silver brown gray grey apple banana cherry lemon orange peach
strawberry chocolate candy sugar honey cookie cake pie pizza coffee tea milk beer wine water bread cheese
butter chicken fish dog cat horse tiger lion bear wolf fox eagle bird dragon monkey snake rabbit mouse duck
pig cow sheep goat panda dolphin shark whale turtle spider butterfly flower rose lily daisy tree forest
garden river ocean sea lake mountain island beach desert summer winter spring autumn fall sunday monday
tuesday wednesday thursday friday saturday january february march april may june july august september
october november december happy sad angry crazy funny lucky sweet cute pretty beautiful lovely sexy hot
cool nice smart strong fast slow big small little long short high low old young true false free open
close secret private public master admin user login guest password pass word key lock door window
computer internet email phone mobile mail online network server data file access security
music song dance movie film book story poem paper letter photo picture video game player winner loser
hero legend magic power spirit soul heart mind dream hope faith peace war battle fight army soldier
captain general doctor nurse teacher student baby sister brother family friends lover husband wife
daddy mommy mom dad son daughter uncle aunt cousin grandma grandpa boss chief leader super ultra mega
hello welcome goodbye thanks please sorry yes no maybe always never forever together alone only
everything nothing something anything everyone someone nobody somebody
football soccer baseball basketball hockey tennis golf boxing racing running swimming fishing hunting
killer hunter ranger ninja pirate knight warrior wizard witch ghost zombie vampire monster alien robot
rock metal punk jazz blues pop rap star rocket planet earth mars venus jupiter galaxy universe space
apple google microsoft windows linux china america england france germany japan korea russia india
canada london paris tokyo beijing newyork texas california florida chicago boston miami
one two three four five six seven eight nine ten eleven twelve hundred thousand million zero
red green jack jackson johnny jimmy tommy bobby billy charlie george michael david james john robert
william richard thomas daniel matthew anthony mark paul steven andrew joshua kevin brian edward jason
ryan jacob gary nicholas eric jonathan stephen larry justin scott brandon benjamin samuel frank gregory
alexander patrick raymond dennis jerry tyler aaron henry adam peter nathan zachary kyle walter harold
carl arthur gerald roger keith jeremy terry sean austin christian albert joe ethan willie jesse mary
patricia jennifer linda elizabeth barbara susan jessica sarah karen nancy lisa betty margaret sandra
ashley kimberly emily donna michelle dorothy carol amanda melissa deborah stephanie rebecca sharon laura
cynthia kathleen amy angela shirley anna brenda pamela emma nicole helen samantha katherine christine
debra rachel catherine carolyn janet ruth maria heather diane virginia julie joyce victoria olivia kelly
christina lauren joan evelyn judith megan cheryl andrea hannah martha jacqueline frances gloria ann teresa
kathryn sara janice jean alice madison doris abigail julia judy grace denise amber marilyn beverly
danielle theresa sophia marie diana brittany natalie isabella charlotte rose alexis kayla lucy lily tom
jim tim bob ben sam max leo alex chris mike nick dan joe ken ray
about above across act action add age ago agree ahead allow almost along already although among amount
animal answer appear apply approach argue arm around arrive article artist ask attack attention
available avoid away ball bank base beat become bed before begin behavior behind believe benefit best
better between beyond bill billion bit blood board boat box break bring build building buy call camera
campaign cancer candidate capital card care career carry catch cause cell center central century certain
chair challenge chance character charge check choice choose church citizen civil claim class clear
clearly coach cold collection college color commercial common compare concern condition conference
congress consider consumer contain continue control cost country couple course court cover create crime
cultural culture cup current customer cut deal death debate decade decide decision deep defense degree
democrat describe design despite detail determine develop difference different difficult dinner
direction director discover discuss discussion disease draw drive drop drug during early east easy eat
economic economy edge effect effort either election else employee energy enjoy enough enter entire
environment especially establish evening event ever evidence exactly example executive exist expect
experience expert explain factor fail far farm fear federal feel feeling field figure fill film final
finally financial find fine finger finish firm fish floor fly focus follow food foot foreign forget form
former forward full fund future garden gas generation get glass goal great ground group grow growth
guess gun hair half hang happen hard hear heat heavy help here herself himself hit hold hospital hot
hotel however huge human husband identify image imagine impact important improve include including
increase indeed indicate individual industry inside instead institution interest international interview
investment involve itself join keep kill kitchen land language large last late later laugh lawyer lay
lead learn least leave left leg less let lie likely listen live local lose loss low machine magazine main
maintain major majority manage management manager market marriage material matter mean measure media
medical meet meeting memory mention message method middle might military mission model modern
most move movement much must myself nation national natural nature near nearly necessary need news
newspaper next none nor north note notice occur offer officer official often oil ok okay once operation
opportunity option order organization own owner page pain painting parent particular partner past
patient pattern pay perform performance perhaps period personal physical pick piece plan plant play
police policy political politics poor popular population position positive possible pressure price
probably problem process produce product production professional professor property protect prove
provide pull purpose push put quality quickly quite race radio raise range rate rather reach read ready
real reality realize really receive recent recently recognize record reduce reflect region relate
relationship religious remain remember remove report represent require resource respond response rest
return reveal rich rise risk road role rule safe save scene science scientist score season seat second
section seek seem sell send senior sense series serious set seven several shake share shoot shoulder
show sign significant similar simple simply since sing single sit site situation size skill skin
social society soldier sometimes soon sort sound source south southern speak special specific speech
spend sport staff stage stand standard start state statement station stay step still stock stop
store street structure stuff style subject success successful such suddenly suffer suggest support
sure surface table talk task tax technology television tell tend term test thank theory thing though
thought threat through throughout throw thus today tonight top total tough toward town trade
traditional training travel treat treatment trial trip trouble truth try turn type under understand
unit until up upon usually value various very victim view violence visit voice vote wait walk wall
watch weapon wear west western whatever whether while whole whom whose why wide win wish within without
wonder worker worry write writer wrong yard yeah yet yourself
)";
    // The order is alphabetical, so a syllable's rank follows the alphabet: ai comes near the
    // start and zuo at the end. The single-letter syllables a, e and o are parts of one character,
    // which addReasons never tells to the user.
    case List::Syllable:
        // Every syllable of Hanyu Pinyin without tones; ü is typed v.
        return R"(
a ai an ang ao ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu ca cai can cang cao ce cen
ceng cha chai chan chang chao che chen cheng chi chong chou chu chua chuai chuan chuang chui chun chuo ci
cong cou cu cuan cui cun cuo da dai dan dang dao de dei den deng di dia dian diao die ding diu dong dou du
duan dui dun duo e ei en eng er fa fan fang fei fen feng fo fou fu ga gai gan gang gao ge gei gen geng gong
gou gu gua guai guan guang gui gun guo ha hai han hang hao he hei hen heng hong hou hu hua huai huan huang
hui hun huo ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun ka kai kan kang kao ke kei ken
keng kong kou ku kua kuai kuan kuang kui kun kuo la lai lan lang lao le lei leng li lia lian liang liao
lie lin ling liu lo long lou lu luan lue lun luo lv lve ma mai man mang mao me mei men meng mi mian miao
mie min ming miu mo mou mu na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong
nou nu nuan nue nuo nv nve o ou pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu qi
qia qian qiang qiao qie qin qing qiong qiu qu quan que qun ran rang rao re ren reng ri rong rou ru rua
ruan rui run ruo sa sai san sang sao se sen seng sha shai shan shang shao she shei shen sheng shi shou
shu shua shuai shuan shuang shui shun shuo si song sou su suan sui sun suo ta tai tan tang tao te teng ti
tian tiao tie ting tong tou tu tuan tui tun tuo wa wai wan wang wei wen weng wo wu xi xia xian xiang xiao
xie xin xing xiong xiu xu xuan xue xun ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun za zai
zan zang zao ze zei zen zeng zha zhai zhan zhang zhao zhe zhei zhen zheng zhi zhong zhou zhu zhua zhuai
zhuan zhuang zhui zhun zhuo zi zong zou zu zuan zui zun zuo
)";
    }
    // Reached only for a value outside the enumerators. The empty view gives that list no words.
    return {};
}

// Each entry is a character followed directly by its toneless reading, and entries are separated
// by blanks or line breaks. One reading can belong to several characters, as with 徐 and 许 (both
// xu) or 余 and 于 (both yu), so a reading does not lead back to one character. Surname readings can
// differ from the usual ones, as with 单 given as shan and 朴 as piao. The compound surnames of the
// surname list appear here one character at a time, as in 诸zhu 葛ge for zhuge. Every character here
// is in the Basic Multilingual Plane and takes one QChar.
QStringView PasswordWords::nameCharacters()
{
    // Surnames in their surname reading, then the characters most given names are made of.
    return uR"(
王wang 李li 张zhang 刘liu 陈chen 杨yang 黄huang 赵zhao 吴wu 周zhou 徐xu 孙sun 马ma 胡hu 朱zhu 郭guo 何he 罗luo
高gao 林lin 郑zheng 梁liang 谢xie 唐tang 宋song 许xu 韩han 邓deng 冯feng 曹cao 彭peng 曾zeng 肖xiao 田tian 董dong
潘pan 袁yuan 蔡cai 蒋jiang 余yu 于yu 杜du 叶ye 程cheng 魏wei 苏su 吕lv 丁ding 任ren 卢lu 姚yao 沈shen 钟zhong
姜jiang 崔cui 谭tan 陆lu 范fan 汪wang 廖liao 石shi 金jin 韦wei 贾jia 夏xia 付fu 傅fu 方fang 邹zou 熊xiong 白bai
孟meng 秦qin 邱qiu 侯hou 江jiang 尹yin 薛xue 闫yan 阎yan 段duan 雷lei 龙long 黎li 史shi 陶tao 贺he 毛mao 郝hao
顾gu 龚gong 邵shao 万wan 钱qian 严yan 覃qin 武wu 戴dai 莫mo 孔kong 向xiang 常chang 汤tang 康kang 易yi 乔qiao
赖lai 文wen 施shi 洪hong 牛niu 单shan 曾zeng 解xie 仇qiu 区ou 朴piao 欧ou 诸zhu 葛ge 司si 上shang 官guan 阳yang
伟wei 芳fang 娜na 敏min 静jing 丽li 强qiang 磊lei 军jun 洋yang 勇yong 艳yan 杰jie 娟juan 涛tao 明ming 超chao
秀xiu 霞xia 平ping 刚gang 桂gui 英ying 华hua 玉yu 兰lan 红hong 建jian 国guo 辉hui 鹏peng 飞fei 斌bin 宇yu
浩hao 凯kai 婷ting 雪xue 梅mei 琳lin 晶jing 燕yan 鑫xin 波bo 宁ning 欣xin 佳jia 怡yi 嘉jia 子zi 涵han 轩xuan
睿rui 博bo 晨chen 海hai 峰feng 俊jun 帅shuai 丹dan 萍ping 亮liang 成cheng 东dong 志zhi 春chun 云yun 慧hui
颖ying 琴qin 蕾lei 倩qian 莉li 晓xiao 小xiao 天tian 家jia 思si 雨yu 欢huan 淑shu 珍zhen 凤feng 玲ling 洁jie
琪qi 瑶yao 晴qing 悦yue 诗shi 梓zi 一yi 然ran 泽ze 豪hao 航hang 铭ming 昊hao 宸chen 逸yi 依yi 可ke 馨xin
若ruo 萱xuan 彤tong 妍yan 语yu 紫zi 乐le 安an 振zhen 永yong 立li 光guang 庆qing 德de 荣rong 新xin 利li
忠zhong 民min 生sheng 福fu 富fu 贵gui 兵bing 胜sheng 力li 健jian 伦lun 坤kun 婉wan 莹ying 露lu 璐lu
瑞rui 祥xiang 瑜yu 宏hong 毅yi 旭xu 阳yang 晗han 媛yuan 蓉rong 薇wei 婧jing 茜qian 菲fei 璇xuan 琦qi
亚ya 楠nan 宝bao 美mei 君jun 兴xing 军jun 发fa 昌chang 良liang 山shan 松song 森sen 泉quan 金jin 银yin
)";
}
