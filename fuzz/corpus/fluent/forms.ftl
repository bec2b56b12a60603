-brand = Vakle
    .gender = f
hello = Hallo { $name }, { -brand }!
dice = { $n ->
    [one] ein Wurf
   *[other] { NUMBER($n, minimumFractionDigits: 1) } Würfe
}
    .title = { -brand.gender ->
        [f] Sie
       *[m] Er
    }
nested = { { "x" } } \u00e9 { hello }
# comment
## group
